// A memory pool: many small zero-filled pieces handed out from large blocks (first fit) and all
// released together when the allocator is destroyed. Pieces are aligned to 8 bytes.
#pragma once

#include "foundation/Sk1DArray.h"

class MemoryBlock {
 public:
  explicit MemoryBlock(int size);  // zero-filled; an impossible size gives an empty block
  ~MemoryBlock();
  MemoryBlock(const MemoryBlock&) = delete;
  MemoryBlock& operator=(const MemoryBlock&) = delete;

  // The next n bytes (from an 8-byte boundary), or null when they do not fit.
  char* Allocate(int n);

  int remaining = 0;       // bytes still free
  char* base = nullptr;    // the block's storage (owned)
  char* next = nullptr;    // the next free byte
};

class MemoryAllocator {
 public:
  static constexpr int __DEFAULT_BLOCK_SIZE__ = 1048576;

  // Blocks of `size` bytes, or of __DEFAULT_BLOCK_SIZE__ when size is below 1.
  explicit MemoryAllocator(int size);
  MemoryAllocator();
  ~MemoryAllocator();
  MemoryAllocator(const MemoryAllocator&) = delete;
  MemoryAllocator& operator=(const MemoryAllocator&) = delete;

  // n zero-filled bytes, valid until the allocator is destroyed; null when n is not positive or
  // the memory cannot be had. A request larger than the block size gets a block of its own.
  void* Allocate(int n);

 protected:
  int blockSize;
  int count = 0;                    // blocks in use
  Sk1DArray<MemoryBlock*> blocks;   // owned blocks; slots from `count` on are null
};
