// Fixture writer of HDF5 files for tests: groups, numeric data sets stored in a chosen type,
// fixed- and variable-length strings and attributes at "/"-separated paths (missing groups on
// the way are created). Wrong types, shapes and kinds are written on purpose by choosing them.
// Failures are collected: ok() is false and error() names the first one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace h5fix {

// How numbers are stored in the file.
enum class Stored { kF64, kF32, kI32, kI16, kI64, kU8 };

class File {
 public:
  // Creates (or truncates) the file.
  explicit File(const std::string& path);
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  // Closes the file (also done by the destructor).
  void close();

  File& group(const std::string& path);
  // A numeric data set written from doubles into the stored type; `dims` empty means one
  // dimension of values.size().
  File& numbers(const std::string& path, const std::vector<double>& values, Stored stored,
                std::vector<std::uint64_t> dims = {});
  File& doubles(const std::string& path, const std::vector<double>& values,
                std::vector<std::uint64_t> dims = {}) {
    return numbers(path, values, Stored::kF64, std::move(dims));
  }
  File& ints(const std::string& path, const std::vector<int>& values,
             std::vector<std::uint64_t> dims = {});
  File& scalar(const std::string& path, double value, Stored stored = Stored::kF64);
  // A data set with a null space (no elements).
  File& empty(const std::string& path, Stored stored = Stored::kF64);
  // Fixed-length strings of `length` bytes each (0: the longest plus one), zero-terminated;
  // `dims` as for numbers.
  File& strings(const std::string& path, const std::vector<std::string>& values,
                std::size_t length = 0, std::vector<std::uint64_t> dims = {});
  File& vlen_strings(const std::string& path, const std::vector<std::string>& values);
  // A one-dimensional chunked data set of `count` 64-bit reals in chunks of `chunk` elements
  // (deflated when asked) whose fill value is `fill`; only `values` are written, from element
  // `start` on, so that the chunks they do not touch are never written and read as the fill.
  File& chunked(const std::string& path, std::uint64_t count, std::uint64_t chunk, double fill,
                std::uint64_t start, const std::vector<double>& values, bool deflate = false);
  // Attributes of the object at `path` (a group or a data set, which must exist).
  File& attr_numbers(const std::string& path, const std::string& name,
                     const std::vector<double>& values, Stored stored = Stored::kF64);
  File& attr_string(const std::string& path, const std::string& name, const std::string& value,
                    bool variable = false);
  // A soft link at `path` to `target`.
  File& soft_link(const std::string& path, const std::string& target);

 private:
  bool fail(const std::string& what);
  std::int64_t file_ = -1;
  std::int64_t lcpl_ = -1;
  std::string error_;
};

}  // namespace h5fix
