// An allocator for large arrays (tens or hundreds of MB: point lists, the converters' arrays):
// blocks of 4 MB and more (or of `Large` bytes and more) are aligned to 2 MB and advised for huge
// pages, so that filling them takes a page fault per 2 MB instead of one per 4 kB, and releasing
// them frees a page per 2 MB. Smaller blocks come from the usual allocator. Elements made without
// a value are default-initialised (resize() leaves numbers uncleared), so that a large array is
// first touched by the code that fills it, on as many threads as fill it.
#pragma once

#include <sys/mman.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace oxu {

template <typename T, std::size_t Large = std::size_t{4} << 20>
struct LargeAllocator {
  using value_type = T;
  template <typename U>
  struct rebind {
    using other = LargeAllocator<U, Large>;
  };
  static constexpr std::size_t kAlign = std::size_t{2} << 20;
  static constexpr std::size_t kLarge = Large;

  LargeAllocator() = default;
  template <typename U>
  LargeAllocator(const LargeAllocator<U, Large>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n > std::size_t(-1) / sizeof(T) - kAlign) throw std::bad_alloc();
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kLarge) return std::allocator<T>().allocate(n);
    const std::size_t rounded = (bytes + kAlign - 1) & ~(kAlign - 1);
    void* p = std::aligned_alloc(kAlign, rounded);
    if (p == nullptr) throw std::bad_alloc();
    ::madvise(p, rounded, MADV_HUGEPAGE);  // advice only: without huge pages nothing changes
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (n * sizeof(T) < kLarge)
      std::allocator<T>().deallocate(p, n);
    else
      std::free(p);
  }
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  template <typename U>
  bool operator==(const LargeAllocator<U, Large>&) const noexcept {
    return true;
  }
};

template <typename T>
using LargeVector = std::vector<T, LargeAllocator<T>>;

// Arrays of a megabyte or more made afresh for every file read (a huge page each costs less to
// fill than 256 small ones).
template <typename T>
using MegabyteVector = std::vector<T, LargeAllocator<T, std::size_t{1} << 20>>;

}  // namespace oxu
