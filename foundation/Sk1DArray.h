// Sk1DArray<T>: a growable one-dimensional array with a fill value. The fill value gives new
// elements their value and is what an access with a negative index yields. The template lives
// wholly in this header; blocks come from the process-wide heap (new[] / delete[]), so arrays
// filled by the library may be grown and freed by its callers.
#pragma once

#include <cstdio>
#include <limits>
#include <new>
#include <utility>

template <typename T>
class Sk1DArray {
 public:
  T* data = nullptr;  // `size` elements, or null when there are none
  int size = 0;
  T fill{};

  explicit Sk1DArray(int n = 0, const T& fillValue = T()) : fill(fillValue) { set_size(n, fillValue); }

  Sk1DArray(const Sk1DArray& other) : fill(other.fill) {
    if (other.size > 0 && other.data != nullptr) {
      data = new (std::nothrow) T[static_cast<std::size_t>(other.size)];
      if (data != nullptr) {
        for (int i = 0; i < other.size; ++i) data[i] = other.data[i];
        size = other.size;
      }
    }
  }

  Sk1DArray& operator=(const Sk1DArray& other) {
    if (this != &other) {
      Sk1DArray copy(other);
      std::swap(data, copy.data);
      std::swap(size, copy.size);
      std::swap(fill, copy.fill);
    }
    return *this;
  }

  ~Sk1DArray() { delete[] data; }

  // Element i. A negative index prints "[i] index out of bounds." and yields the fill slot; an
  // index at or past the size first grows the array so that it holds element i.
  T& operator[](int i) {
    if (i < 0) {
      std::printf("[%d] index out of bounds.\n", i);
      return fill;
    }
    if (i >= size) {
      if (i == std::numeric_limits<int>::max() || !resize(i + 1, T(fill))) {
        std::printf("[%d] index out of bounds.\n", i);
        return fill;
      }
    }
    return data[i];
  }

  // Element i, growing the array when i is at or past the size. A negative index yields the
  // fill slot without a message.
  T& at(int i) {
    if (i < 0) return fill;
    if (i >= size && (i == std::numeric_limits<int>::max() || !resize(i + 1, T(fill)))) return fill;
    return data[i];
  }

  // Discards every element and makes n new ones equal to the fill value. False (and an empty
  // array) when the block cannot be had.
  bool set_size(int n, const T& value) {
    fill = value;
    delete[] data;
    data = nullptr;
    size = 0;
    if (n < 1) return true;
    data = new (std::nothrow) T[static_cast<std::size_t>(n)];
    if (data == nullptr) return false;
    size = n;
    for (int i = 0; i < n; ++i) data[i] = fill;
    return true;
  }

  // Keeps the first min(size, n) elements and gives the new ones the fill value. False, with the
  // array as it was (but for the fill value), when the block cannot be had.
  bool resize(int n, const T& value) {
    fill = value;
    if (n < 1) {
      delete[] data;
      data = nullptr;
      size = 0;
      return true;
    }
    if (n == size) return true;
    T* block = new (std::nothrow) T[static_cast<std::size_t>(n)];
    if (block == nullptr) return false;
    const int keep = size < n ? size : n;
    for (int i = 0; i < keep; ++i) block[i] = std::move(data[i]);
    for (int i = keep; i < n; ++i) block[i] = fill;
    delete[] data;
    data = block;
    size = n;
    return true;
  }

  // Inserts value in front of the elements.
  bool prepend(const T& value) {
    if (size < 0 || size == std::numeric_limits<int>::max()) return false;
    T* block = new (std::nothrow) T[static_cast<std::size_t>(size) + 1];
    if (block == nullptr) return false;
    block[0] = value;
    for (int i = 0; i < size; ++i) block[i + 1] = std::move(data[i]);
    delete[] data;
    data = block;
    ++size;
    return true;
  }
};
