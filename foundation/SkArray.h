// ArrayPosition: the index arithmetic of a four-dimensional (i, j, k, v) layout, v varying
// fastest, then i, then j, then k. SkArray<T>: a four-dimensional array over that layout, owning
// its block unless notOwner is set.
#pragma once

#include <cstdint>
#include <cstdio>
#include <new>
#include <type_traits>
#include <utility>

class ArrayPosition {
 public:
  int ni, nj, nk, nv;

  ArrayPosition(int ni = 1, int nj = 1, int nk = 1, int nv = 1);
  ArrayPosition(const ArrayPosition& other);
  ArrayPosition operator=(const ArrayPosition& other);

  // The linear index after a bounds test of each index (i, j, k, v in that order); the first
  // index outside its extent is reported and 0 is returned.
  int operator()(int i, int j, int k, int v) const;
  // The linear index without any check.
  int index(int i, int j, int k, int v) const { return ((k * nj + j) * ni + i) * nv + v; }
  int size() const { return ni * nj * nk * nv; }
  void SetDimensions(int ni, int nj, int nk, int nv);
  int ires() const { return ni; }
  int jres() const { return nj; }
  int kres() const { return nk; }
  int veclen() const { return nv; }
};

namespace oxu_detail {
// Element count of the extents, or -1 when an extent is negative or the count exceeds an int.
inline long long element_count(int ni, int nj, int nk, int nv) {
  if (ni < 0 || nj < 0 || nk < 0 || nv < 0) return -1;
  const long long n = static_cast<long long>(ni) * nj * nk * nv;
  return n > 0x7fffffffLL ? -1 : n;
}
}  // namespace oxu_detail

template <typename T>
class SkArray {
 public:
  T* data = nullptr;
  int ni = 1, nj = 1, nk = 1, nv = 1;
  bool notOwner = false;

  SkArray() = default;
  SkArray(int ni, int nj, int nk, int nv, const T& fillValue) { SetDimensions(ni, nj, nk, nv, fillValue); }
  SkArray(const SkArray&) = delete;
  SkArray& operator=(const SkArray&) = delete;
  ~SkArray() { release(); }

  // Element (i, j, k, v); after a failed bounds test, element 0.
  T& operator()(int i, int j, int k, int v) {
    const int n = ArrayPosition(ni, nj, nk, nv)(i, j, k, v);
    return element(n);
  }

  // Element n of the block; outside the block reports "(j: n>=count)" and yields element 0.
  T& operator[](int n) {
    const long long count = data ? oxu_detail::element_count(ni, nj, nk, nv) : 0;
    if (n < 0 || n >= count) {
      std::printf("Index out of bounds! (j: %d>=%d)\n", n, static_cast<int>(count < 0 ? 0 : count));
      return element(0);
    }
    return data[n];
  }

  int count() const {
    const long long c = data ? oxu_detail::element_count(ni, nj, nk, nv) : 0;
    return c < 0 ? 0 : static_cast<int>(c);
  }

  // Extents (ni, nj, 1, nv); every element the fill value.
  bool SetDimensions(int ni_, int nj_, int nv_, const T& fillValue) {
    return SetDimensions(ni_, nj_, 1, nv_, fillValue);
  }

  // The four extents; every element the fill value. A product of 0 leaves no block. Extents
  // that are negative or too large for the block are refused (false, no block, extents 0).
  bool SetDimensions(int ni_, int nj_, int nk_, int nv_, const T& fillValue) {
    release();
    notOwner = false;
    ni = ni_, nj = nj_, nk = nk_, nv = nv_;
    const long long n = oxu_detail::element_count(ni, nj, nk, nv);
    if (n < 0) {
      ni = nj = nk = nv = 0;
      return false;
    }
    if (n == 0) return true;
    data = new (std::nothrow) T[static_cast<std::size_t>(n)];
    if (data == nullptr) {
      ni = nj = nk = nv = 0;
      return false;
    }
    for (long long e = 0; e < n; ++e) data[e] = fillValue;
    return true;
  }

  // Integer arrays: extents (ni, nj, 1, nv), the old elements kept in linear order and the new
  // ones set to -1.
  bool resize(int ni_, int nj_, int nv_)
    requires std::is_integral_v<T>
  {
    const long long n = oxu_detail::element_count(ni_, nj_, 1, nv_);
    if (n < 0) return false;
    T* block = nullptr;
    if (n > 0) {
      block = new (std::nothrow) T[static_cast<std::size_t>(n)];
      if (block == nullptr) return false;
      const long long old = count();
      const long long keep = old < n ? old : n;
      for (long long e = 0; e < keep; ++e) block[e] = data[e];
      for (long long e = keep; e < n; ++e) block[e] = static_cast<T>(-1);
    }
    release();
    notOwner = false;
    data = block;
    ni = ni_, nj = nj_, nk = 1, nv = nv_;
    return true;
  }

  // Exchanges the blocks, extents and ownership of two arrays; no element is copied.
  void swap(SkArray& other) noexcept {
    std::swap(data, other.data);
    std::swap(ni, other.ni), std::swap(nj, other.nj), std::swap(nk, other.nk), std::swap(nv, other.nv);
    std::swap(notOwner, other.notOwner);
  }

 private:
  void release() {
    if (!notOwner) delete[] data;
    data = nullptr;
  }
  // Element n, or a neutral slot when there is no block.
  T& element(int n) {
    if (data != nullptr && n >= 0 && n < count()) return data[n];
    static thread_local T neutral;
    neutral = T();
    return neutral;
  }
};
