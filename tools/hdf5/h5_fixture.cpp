/*
 * Builds an HDF5 file step by step through the HDF5 C API, with methods that return the object
 * itself so that calls can be chained. The constructor opens the file and a link creation property
 * list, and the methods share both until close(). A step that fails records its path through
 * fail() and the chain goes on, so a caller checks ok() once at the end. After a failed creation
 * or a close() the file id is negative, and the writing methods return without doing anything.
 * Objects must be created before attributes are put on them.
 */
#include "tools/hdf5/h5_fixture.h"

#include <hdf5.h>

#include <algorithm>
#include <cstring>

namespace h5fix {
namespace {

// H5F_ACC_TRUNC without the macro's library version check.
constexpr unsigned kTruncate = 0x0002u;

// The types have a fixed size and little-endian order, so the file's layout does not depend on the
// machine that writes it. The return after the switch covers a value outside the enumerators.
hid_t StoredType(Stored stored) {
  switch (stored) {
    case Stored::kF64:
      return H5T_IEEE_F64LE;
    case Stored::kF32:
      return H5T_IEEE_F32LE;
    case Stored::kI32:
      return H5T_STD_I32LE;
    case Stored::kI16:
      return H5T_STD_I16LE;
    case Stored::kI64:
      return H5T_STD_I64LE;
    case Stored::kU8:
      return H5T_STD_U8LE;
  }
  return H5T_IEEE_F64LE;
}

// With dims given, count is not used: the caller's buffer must then hold as many elements as the
// product of dims, because a write with H5S_ALL reads that many. With dims empty, 12 values give
// one dimension of 12. The null maximum makes the extent fixed.
hid_t SimpleSpace(std::size_t count, const std::vector<std::uint64_t>& dims) {
  std::vector<hsize_t> d(dims.begin(), dims.end());
  if (d.empty()) d.push_back(count);
  return H5Screate_simple(static_cast<int>(d.size()), d.data(), nullptr);
}

}  // namespace

File::File(const std::string& path) {
  // Turns off the library's automatic printing of its error stack; failures show up only through
  // the negative ids and results checked here.
  H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
  file_ = H5Fcreate(path.c_str(), kTruncate, H5P_DEFAULT, H5P_DEFAULT);
  lcpl_ = H5Pcreate(H5P_LINK_CREATE);
  // Lets a path such as "/a/b/c" be created when "/a" and "/a/b" do not exist yet. The list is
  // passed to each creation call that makes a link.
  if (lcpl_ >= 0) H5Pset_create_intermediate_group(lcpl_, 1);
  if (file_ < 0 || lcpl_ < 0) fail("cannot create " + path);
}

File::~File() { close(); }

void File::close() {
  if (lcpl_ >= 0) H5Pclose(lcpl_);
  if (file_ >= 0) H5Fclose(file_);
  // Resetting the ids makes a second close(), such as the destructor's after an explicit one, do
  // nothing, and turns later writing calls into no-ops.
  lcpl_ = file_ = -1;
}

// Only the first message is kept, since later failures are often consequences of it, such as an
// attribute on a data set that was not created.
bool File::fail(const std::string& what) {
  if (error_.empty()) error_ = what;
  return false;
}

File& File::group(const std::string& path) {
  if (file_ < 0) return *this;
  const hid_t g = H5Gcreate2(file_, path.c_str(), lcpl_, H5P_DEFAULT, H5P_DEFAULT);
  if (g < 0) fail("group " + path);
  else H5Gclose(g);
  return *this;
}

// The data set gets the stored type while the memory type stays native double, so the library
// converts during the write. Given dims must multiply to values.size().
File& File::numbers(const std::string& path, const std::vector<double>& values, Stored stored,
                    std::vector<std::uint64_t> dims) {
  if (file_ < 0) return *this;
  const hid_t space = SimpleSpace(values.size(), dims);
  const hid_t ds = H5Dcreate2(file_, path.c_str(), StoredType(stored), space, lcpl_,
                              H5P_DEFAULT, H5P_DEFAULT);
  // An empty vector still creates the data set, with extent 0 when dims is empty, but skips the
  // write because there is no buffer to pass.
  if (ds < 0 || (!values.empty() && H5Dwrite(ds, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL,
                                             H5P_DEFAULT, values.data()) < 0))
    fail("numbers " + path);
  if (ds >= 0) H5Dclose(ds);
  H5Sclose(space);
  return *this;
}

File& File::ints(const std::string& path, const std::vector<int>& values,
                 std::vector<std::uint64_t> dims) {
  if (file_ < 0) return *this;
  const hid_t space = SimpleSpace(values.size(), dims);
  const hid_t ds = H5Dcreate2(file_, path.c_str(), H5T_STD_I32LE, space, lcpl_, H5P_DEFAULT,
                              H5P_DEFAULT);
  if (ds < 0 || (!values.empty() &&
                 H5Dwrite(ds, H5T_NATIVE_INT, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data()) < 0))
    fail("ints " + path);
  if (ds >= 0) H5Dclose(ds);
  H5Sclose(space);
  return *this;
}

File& File::scalar(const std::string& path, double value, Stored stored) {
  if (file_ < 0) return *this;
  // A scalar space has one element and no dimensions, which a reader can tell apart from a
  // one-dimensional data set of length 1.
  const hid_t space = H5Screate(H5S_SCALAR);
  const hid_t ds =
      H5Dcreate2(file_, path.c_str(), StoredType(stored), space, lcpl_, H5P_DEFAULT, H5P_DEFAULT);
  if (ds < 0 || H5Dwrite(ds, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, &value) < 0)
    fail("scalar " + path);
  if (ds >= 0) H5Dclose(ds);
  H5Sclose(space);
  return *this;
}

File& File::empty(const std::string& path, Stored stored) {
  if (file_ < 0) return *this;
  // A null space has no extent at all, unlike a simple space of extent 0, so there is nothing to
  // write.
  const hid_t space = H5Screate(H5S_NULL);
  const hid_t ds =
      H5Dcreate2(file_, path.c_str(), StoredType(stored), space, lcpl_, H5P_DEFAULT, H5P_DEFAULT);
  if (ds < 0) fail("empty " + path);
  else H5Dclose(ds);
  H5Sclose(space);
  return *this;
}

File& File::strings(const std::string& path, const std::vector<std::string>& values,
                    std::size_t length, std::vector<std::uint64_t> dims) {
  if (file_ < 0) return *this;
  if (length == 0) {
    // Room for the longest text and its terminator: "ab" and "wxyz" give 5. Only an empty list
    // leaves 0 here, and it becomes 1 because a string type needs a positive size.
    for (const auto& v : values) length = std::max(length, v.size() + 1);
    if (length == 0) length = 1;
  }
  // The elements lie back to back: with length 5, element 1 starts at byte 5. Shorter texts are
  // padded by the zeros already there, longer ones are cut to length.
  std::vector<char> buffer(values.size() * length, '\0');
  for (std::size_t i = 0; i < values.size(); ++i)
    std::memcpy(buffer.data() + i * length, values[i].data(), std::min(length, values[i].size()));
  const hid_t type = H5Tcopy(H5T_C_S1);
  H5Tset_size(type, length);
  H5Tset_strpad(type, H5T_STR_NULLTERM);
  const hid_t space = SimpleSpace(values.size(), dims);
  const hid_t ds = H5Dcreate2(file_, path.c_str(), type, space, lcpl_, H5P_DEFAULT, H5P_DEFAULT);
  // Memory and file type are the same: the bytes are stored as they are, so that an element
  // filling its whole length stays unterminated.
  if (ds < 0 ||
      (!values.empty() && H5Dwrite(ds, type, H5S_ALL, H5S_ALL, H5P_DEFAULT, buffer.data()) < 0))
    fail("strings " + path);
  if (ds >= 0) H5Dclose(ds);
  H5Sclose(space);
  H5Tclose(type);
  return *this;
}

File& File::vlen_strings(const std::string& path, const std::vector<std::string>& values) {
  if (file_ < 0) return *this;
  // Variable-length strings are written from an array of pointers. These point into values, which
  // must stay unchanged until the write is done.
  std::vector<const char*> texts;
  for (const auto& v : values) texts.push_back(v.c_str());
  const hid_t type = H5Tcopy(H5T_C_S1);
  H5Tset_size(type, H5T_VARIABLE);
  const hid_t space = SimpleSpace(values.size(), {});
  const hid_t ds = H5Dcreate2(file_, path.c_str(), type, space, lcpl_, H5P_DEFAULT, H5P_DEFAULT);
  if (ds < 0 ||
      (!values.empty() && H5Dwrite(ds, type, H5S_ALL, H5S_ALL, H5P_DEFAULT, texts.data()) < 0))
    fail("vlen strings " + path);
  if (ds >= 0) H5Dclose(ds);
  H5Sclose(space);
  H5Tclose(type);
  return *this;
}

File& File::chunked(const std::string& path, std::uint64_t count, std::uint64_t chunk, double fill,
                    std::uint64_t start, const std::vector<double>& values, bool deflate) {
  if (file_ < 0) return *this;
  const hsize_t extent = count, chunkExtent = chunk, first = start, written = values.size();
  const hid_t space = H5Screate_simple(1, &extent, nullptr);
  const hid_t dcpl = H5Pcreate(H5P_DATASET_CREATE);
  // Chunking, fill value and compression belong to the creation property list and must be set
  // before the data set is created; if one fails, ds stays -1 and the step is reported as failed.
  bool ok = H5Pset_chunk(dcpl, 1, &chunkExtent) >= 0 &&
            H5Pset_fill_value(dcpl, H5T_NATIVE_DOUBLE, &fill) >= 0 && (!deflate || H5Pset_deflate(dcpl, 6) >= 0);
  const hid_t ds = ok ? H5Dcreate2(file_, path.c_str(), H5T_IEEE_F64LE, space, lcpl_, dcpl, H5P_DEFAULT) : -1;
  if (ds >= 0 && !values.empty()) {
    // The memory space covers just the values, while the file space selects the same number of
    // elements from start on. With count 10, chunk 4, start 4 and three values, elements 4 to 6
    // are written, and the chunks at 0 and 8 stay untouched. A range reaching past count makes the
    // write fail.
    const hid_t memory = H5Screate_simple(1, &written, nullptr);
    ok = H5Sselect_hyperslab(space, H5S_SELECT_SET, &first, nullptr, &written, nullptr) >= 0 &&
         H5Dwrite(ds, H5T_NATIVE_DOUBLE, memory, space, H5P_DEFAULT, values.data()) >= 0;
    H5Sclose(memory);
  }
  if (ds < 0 || !ok) fail("chunked " + path);
  if (ds >= 0) H5Dclose(ds);
  H5Pclose(dcpl);
  H5Sclose(space);
  return *this;
}

File& File::attr_numbers(const std::string& path, const std::string& name,
                         const std::vector<double>& values, Stored stored) {
  if (file_ < 0) return *this;
  const hid_t space = SimpleSpace(values.size(), {});
  const hid_t attr = H5Acreate_by_name(file_, path.c_str(), name.c_str(), StoredType(stored),
                                       space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
  if (attr < 0 || (!values.empty() && H5Awrite(attr, H5T_NATIVE_DOUBLE, values.data()) < 0))
    fail("attribute " + name + " of " + path);
  if (attr >= 0) H5Aclose(attr);
  H5Sclose(space);
  return *this;
}

File& File::attr_string(const std::string& path, const std::string& name,
                        const std::string& value, bool variable) {
  if (file_ < 0) return *this;
  const hid_t type = H5Tcopy(H5T_C_S1);
  // The fixed size includes the terminating zero, so an empty value still gives a valid size of 1.
  H5Tset_size(type, variable ? H5T_VARIABLE : value.size() + 1);
  const hid_t space = H5Screate(H5S_SCALAR);
  const hid_t attr = H5Acreate_by_name(file_, path.c_str(), name.c_str(), type, space,
                                       H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
  const char* text = value.c_str();
  // For a variable-length type the library expects the address of a char pointer, for a
  // fixed-length type the address of the characters themselves.
  const void* data = variable ? static_cast<const void*>(&text) : static_cast<const void*>(text);
  if (attr < 0 || H5Awrite(attr, type, data) < 0) fail("attribute " + name + " of " + path);
  if (attr >= 0) H5Aclose(attr);
  H5Sclose(space);
  H5Tclose(type);
  return *this;
}

File& File::soft_link(const std::string& path, const std::string& target) {
  if (file_ < 0) return *this;
  // The library takes the target first and does not check that it exists, so a dangling link can
  // be written.
  if (H5Lcreate_soft(target.c_str(), file_, path.c_str(), lcpl_, H5P_DEFAULT) < 0)
    fail("soft link " + path);
  return *this;
}

}  // namespace h5fix
