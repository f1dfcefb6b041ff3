/*
 * Serves each request from the first block with room and adds a block when none has it. A block
 * only moves its free pointer forward, so pieces are never returned singly; deleting the blocks
 * ends them all.
 */
#include "foundation/MemoryAllocator.h"

#include <cstdint>
#include <new>

namespace {
constexpr std::uintptr_t kAlignment = 8;
}

MemoryBlock::MemoryBlock(int size) {
  if (size < 1) return;
  base = new (std::nothrow) char[static_cast<std::size_t>(size)]();
  if (base == nullptr) return;
  remaining = size;
  next = base;
}

MemoryBlock::~MemoryBlock() { delete[] base; }

char* MemoryBlock::Allocate(int n) {
  if (n < 1 || next == nullptr) return nullptr;
  const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(next);
  // An address 5 past a boundary needs 3 bytes of padding; the outer remainder turns 8 into 0 for
  // an aligned one.
  const int pad = static_cast<int>((kAlignment - address % kAlignment) % kAlignment);
  if (pad > remaining || n > remaining - pad) return nullptr;
  char* piece = next + pad;
  next = piece + n;
  remaining -= pad + n;
  return piece;
}

MemoryAllocator::MemoryAllocator(int size)
    : blockSize(size < 1 ? __DEFAULT_BLOCK_SIZE__ : size), blocks(128, nullptr) {}

MemoryAllocator::MemoryAllocator() : MemoryAllocator(__DEFAULT_BLOCK_SIZE__) {}

MemoryAllocator::~MemoryAllocator() {
  for (int i = 0; i < blocks.size; ++i) {
    delete blocks.data[i];
    blocks.data[i] = nullptr;
  }
}

void* MemoryAllocator::Allocate(int n) {
  if (n < 1) return nullptr;
  // Larger requests skip the search and get a new block of exactly n bytes.
  if (n <= blockSize) {
    for (int i = 0; i < count; ++i)
      if (char* piece = blocks.data[i]->Allocate(n)) return piece;
  }
  MemoryBlock* block = new (std::nothrow) MemoryBlock(n > blockSize ? n : blockSize);
  if (block == nullptr) return nullptr;
  char* piece = block->Allocate(n);
  if (piece == nullptr) {  // the storage could not be had
    delete block;
    return nullptr;
  }
  MemoryBlock*& slot = blocks[count];
  if (&slot == &blocks.fill) {  // the slot list could not grow
    delete block;
    return nullptr;
  }
  slot = block;
  ++count;
  return piece;
}
