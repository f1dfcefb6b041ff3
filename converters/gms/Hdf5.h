// Reading HDF5 files through the HDF5 C library, read-only and defensively: identifiers are held
// by move-only handles that release them, HDF5's own error printing is off during every call,
// objects are opened by path only after their kind has been checked, and arrays are read into
// native memory types after their class, rank and extent have been checked against the caller's
// limits. Every function returns false with a reason text on failure; none throws or aborts.
// This header does not need the HDF5 headers: `Id` is HDF5's 64-bit `hid_t`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace oxu::h5 {

// An HDF5 identifier (`hid_t`). Never passed through a 32-bit status.
using Id = std::int64_t;

// Owns one HDF5 identifier (file, group, data set, attribute, type, space, property list) and
// releases it when destroyed or reset. Negative identifiers are "none".
class Handle {
 public:
  Handle() = default;
  explicit Handle(Id id) : id_(id) {}
  ~Handle() { reset(); }
  Handle(Handle&& other) noexcept : id_(other.release()) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  Id get() const { return id_; }
  bool valid() const { return id_ >= 0; }
  explicit operator bool() const { return valid(); }
  Id release() {
    const Id id = id_;
    id_ = -1;
    return id;
  }
  void reset(Id id = -1);

 private:
  Id id_ = -1;
};

// Turns HDF5's automatic error printing off for the lifetime of the object and restores what
// was set before. Every function of this header does this itself.
class QuietErrors {
 public:
  QuietErrors();
  ~QuietErrors();
  QuietErrors(const QuietErrors&) = delete;
  QuietErrors& operator=(const QuietErrors&) = delete;

 private:
  using ErrorFunc = int (*)(Id, void*);  // HDF5's H5E_auto2_t
  ErrorFunc func_ = nullptr;
  void* data_ = nullptr;
  bool saved_ = false;
};

// What a path names. kBlocked: a component on the way is no group (a data set, say), so the path
// names nothing, yet is no missing one either: something else stands where a group belongs.
enum class Kind { kMissing, kGroup, kDataset, kNamedType, kOther, kBlocked };

// Limits for one array read: `rank` is the exact number of dimensions wanted (-1: any rank up
// to 32; a scalar has rank 0); `max_elements` is the largest element count accepted; `take`
// the most elements held: of a longer array only the first `take` (in storage order) are read,
// and the dimensions returned are those the file declares.
struct ArrayLimits {
  int rank = -1;
  std::uint64_t max_elements = 0;
  std::uint64_t take = UINT64_MAX;
};

// Chunks a file never wrote read as the fill value: a small file may declare a large data set
// that nothing but the fill value backs. What is held of such data is bounded: by 256 MiB per
// read, and while a FillBudget lives, by its bytes over all reads of its thread (a whole
// conversion), each data set counted once however many links lead to it.
constexpr std::uint64_t kFillAllowance = std::uint64_t{1} << 28;
class FillBudget {
 public:
  explicit FillBudget(std::uint64_t bytes = kFillAllowance);
  ~FillBudget();
  FillBudget(const FillBudget&) = delete;
  FillBudget& operator=(const FillBudget&) = delete;

  // Takes `bytes` for the data set `key` (once per key); false when they exceed what is left.
  bool take(const std::string& key, std::uint64_t bytes);
  std::uint64_t left() const { return left_; }
  // The budget of this thread; null when none lives.
  static FillBudget* current();

 private:
  FillBudget* outer_;
  std::uint64_t left_;
  std::set<std::string> charged_;
};

// `path` below `loc` as messages name it: its path in the file and the file, "\"/A/B\" in [f.h5]".
std::string FullName(Id loc, const std::string& path);

// A text that is the same for every link to one object of one open file: its file number and
// address. Empty when the path names nothing.
std::string ObjectKey(Id loc, const std::string& path);

// Limits for string reads: element count as for arrays, and the longest string accepted (in
// bytes, terminator excluded).
struct StringLimits {
  int rank = -1;
  std::uint64_t max_elements = 0;
  std::size_t max_length = 4096;
};

// The HDF5 library is loaded by its name when it is first needed; when it cannot be, every read
// fails and OpenFile says why (naming the library and the loader's reason). UseLibrary loads it
// from `file` (a library name or path) in place of the one the build was made with (null: that
// one again; for tests); false when it cannot be loaded.
bool UseLibrary(const char* file);
// True when `path` names an existing file that carries the HDF5 signature (at offset 0, 512,
// 1024, 2048, ...): told without the library, so that an HDF5 project is known as one even when
// the library cannot be loaded.
bool IsHdf5File(const std::string& path);
// Opens an HDF5 file read-only.
bool OpenFile(const std::string& path, Handle& file, std::string& why);

// What `path` (relative to the group or file `loc`, "/" separated; "." or "/" for `loc` itself)
// names: every component but the last must be a group, else the path is kBlocked.
Kind KindAt(Id loc, const std::string& path);
// Opens the group, respectively data set, at `path` below `loc`; fails when the path is missing
// or names another kind of object (or lies below one that is no group). The reason names the
// object by its path in the file and the file, as "\"/A/B\" in [f.h5] is a data set, not a group".
bool OpenGroup(Id loc, const std::string& path, Handle& group, std::string& why);
bool OpenDataset(Id loc, const std::string& path, Handle& dataset, std::string& why);
// The names of the members (links) of a group, in name order; fails for more than
// `max_members` members.
bool ListMembers(Id group, std::vector<std::string>& names, std::string& why,
                 std::size_t max_members = 1u << 20);

// The dimensions of a data set (empty for a scalar, one 0 for a null space).
bool DatasetShape(Id dataset, std::vector<std::uint64_t>& dims, std::string& why);

// Reads a whole data set of integer or floating-point elements as doubles.
bool ReadDoubles(Id dataset, std::vector<double>& values, const ArrayLimits& limits,
                 std::string& why, std::vector<std::uint64_t>* dims = nullptr);
// Reads a whole data set of integer elements as ints (values beyond the range of int are
// clipped by HDF5's conversion).
bool ReadInts(Id dataset, std::vector<int>& values, const ArrayLimits& limits, std::string& why,
              std::vector<std::uint64_t>* dims = nullptr);
// Reads a whole data set of strings, fixed-length (each taken up to its first zero byte, never
// beyond its own element) or variable-length.
bool ReadStrings(Id dataset, std::vector<std::string>& values, const StringLimits& limits,
                 std::string& why);
// The same for the data set at `path` below `loc`.
bool ReadDoubles(Id loc, const std::string& path, std::vector<double>& values,
                 const ArrayLimits& limits, std::string& why,
                 std::vector<std::uint64_t>* dims = nullptr);
bool ReadInts(Id loc, const std::string& path, std::vector<int>& values, const ArrayLimits& limits,
              std::string& why, std::vector<std::uint64_t>* dims = nullptr);
bool ReadStrings(Id loc, const std::string& path, std::vector<std::string>& values,
                 const StringLimits& limits, std::string& why);
// Reads a data set holding exactly one string (scalar or one element).
bool ReadString(Id loc, const std::string& path, std::string& value, std::string& why,
                std::size_t max_length = 4096);

// Attributes of an open object (file, group or data set), read like data sets.
bool HasAttribute(Id object, const std::string& name);
bool ReadAttributeDoubles(Id object, const std::string& name, std::vector<double>& values,
                          const ArrayLimits& limits, std::string& why);
bool ReadAttributeInts(Id object, const std::string& name, std::vector<int>& values,
                       const ArrayLimits& limits, std::string& why);
bool ReadAttributeStrings(Id object, const std::string& name, std::vector<std::string>& values,
                          const StringLimits& limits, std::string& why);
bool ReadAttributeString(Id object, const std::string& name, std::string& value,
                         std::string& why, std::size_t max_length = 4096);

}  // namespace oxu::h5
