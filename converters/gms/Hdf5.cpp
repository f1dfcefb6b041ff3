#include "converters/gms/Hdf5.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <hdf5.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>

#include "foundation/RegularFile.h"

namespace oxu::h5 {

static_assert(std::is_same_v<Id, hid_t>, "Id must be HDF5's hid_t");
static_assert(std::is_same_v<int (*)(Id, void*), H5E_auto2_t>, "error callback type");

namespace {

// The HDF5 library is loaded when a file is first looked at, not with this library: most of its
// users (the player among them) never read HDF5, and the HDF5 library brings some forty further
// libraries with it (network and cryptography among them) that would otherwise be loaded at
// every start. Loaded once, it stays for the process.
#define OXU_H5_FUNCTIONS(X)                                                                     \
  X(H5open) X(H5Aexists) X(H5Aget_space) X(H5Aget_type) X(H5Aopen) X(H5Aread) X(H5Dget_space)   \
  X(H5Dget_type) X(H5Dread) X(H5Dvlen_reclaim) X(H5Eget_auto2) X(H5Eset_auto2)                 \
  X(H5Dget_storage_size) X(H5Fget_filesize) X(H5Iget_file_id) X(H5Dget_create_plist)          \
  X(H5Pget_layout) X(H5Iget_name) X(H5Fget_name) X(H5Pget_nfilters) X(H5Pget_filter2)          \
  X(H5Screate_simple) X(H5Sselect_hyperslab) OXU_H5_OBJECT_INFO(X)                            \
  X(H5Fopen) X(H5Fget_vfd_handle) X(H5Pset_fapl_sec2) X(H5Gget_info) X(H5Idec_ref)             \
  X(H5Iget_type) X(H5Iis_valid) X(H5Lexists)                                                    \
  X(H5Lget_info) X(H5Lget_name_by_idx) X(H5Oopen) X(H5Pcreate) X(H5Sget_simple_extent_dims)   \
  X(H5Sget_simple_extent_ndims) X(H5Sget_simple_extent_type) X(H5Tcopy) X(H5Tget_class)       \
  X(H5Tget_cset) X(H5Tget_size) X(H5Tis_variable_str) X(H5Tset_cset) X(H5Tset_size)           \
  X(H5Tset_strpad) OXU_H5_FILE_LOCKING(X)
#if H5_VERSION_GE(1, 10, 7)
#define OXU_H5_FILE_LOCKING(X) X(H5Pset_file_locking)
#else
#define OXU_H5_FILE_LOCKING(X)
#endif
#if H5_VERSION_GE(1, 12, 0)
#define OXU_H5_OBJECT_INFO(X) X(H5Oget_info3)
#else
#define OXU_H5_OBJECT_INFO(X) X(H5Oget_info2)
#endif

// What a function answers when the library could not be loaded: HDF5's own failure value (a
// negative one, or a size of 0), so that every caller takes its error path.
template <typename F>
struct Failing;
template <typename R, typename... A>
struct Failing<R (*)(A...)> {
  static R call(A...) {
    if constexpr (std::is_void_v<R>) {
      return;
    } else if constexpr (std::is_unsigned_v<R>) {
      return R{0};
    } else {
      return static_cast<R>(-1);
    }
  }
};

struct Library {
#define OXU_H5_MEMBER(name) decltype(&::name) name = &Failing<decltype(&::name)>::call;
  OXU_H5_FUNCTIONS(OXU_H5_MEMBER)
#undef OXU_H5_MEMBER
  // The library's predefined identifiers (valid once H5open has run).
  const hid_t* file_access = &kNone;   // H5P_FILE_ACCESS
  const hid_t* c_string = &kNone;      // H5T_C_S1
  const hid_t* native_double = &kNone; // H5T_NATIVE_DOUBLE
  const hid_t* native_int = &kNone;    // H5T_NATIVE_INT
  std::string failure;                 // why it could not be loaded; empty when it was
  static constexpr hid_t kNone = -1;
};

Library Load(const char* file) {
  Library lib;
  void* handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* error = dlerror();
    lib.failure = std::string("the HDF5 library ") + file + " cannot be loaded: " + (error ? error : "no reason given");
    return lib;
  }
  Library loaded;
  std::string missing;
#define OXU_H5_RESOLVE(name)                                                        \
  if (void* symbol = dlsym(handle, #name)) {                                        \
    loaded.name = reinterpret_cast<decltype(loaded.name)>(symbol);                  \
  } else {                                                                          \
    missing = #name;                                                                \
  }
  OXU_H5_FUNCTIONS(OXU_H5_RESOLVE)
#undef OXU_H5_RESOLVE
  const auto identifier = [&](const char* name, const hid_t*& out) {
    if (const void* symbol = dlsym(handle, name)) {
      out = static_cast<const hid_t*>(symbol);
    } else {
      missing = name;
    }
  };
  identifier("H5P_CLS_FILE_ACCESS_ID_g", loaded.file_access);
  identifier("H5T_C_S1_g", loaded.c_string);
  identifier("H5T_NATIVE_DOUBLE_g", loaded.native_double);
  identifier("H5T_NATIVE_INT_g", loaded.native_int);
  if (!missing.empty()) {
    lib.failure = std::string("the HDF5 library ") + file + " has no " + missing;
    return lib;
  }
  if (loaded.H5open() < 0) {
    lib.failure = std::string("the HDF5 library ") + file + " cannot start";
    return lib;
  }
  return loaded;
}

Library& State() {
  static Library lib = Load(OXU_HDF5_LIBRARY);
  return lib;
}

const Library& Lib() { return State(); }

// The flag values of H5F_ACC_RDONLY; the macro itself runs HDF5's aborting version check.
constexpr unsigned kReadOnly = 0x0000u;
// Longest link name accepted when listing a group.
constexpr ssize_t kMaxNameLength = 65535;

std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  for (char ch : path) {
    if (ch == '/') {
      if (!part.empty() && part != ".") parts.push_back(part);
      part.clear();
    } else {
      part += ch;
    }
  }
  if (!part.empty() && part != ".") parts.push_back(part);
  return parts;
}

Kind KindOfId(hid_t id) {
  switch (Lib().H5Iget_type(id)) {
    case H5I_FILE:
    case H5I_GROUP:
      return Kind::kGroup;
    case H5I_DATASET:
      return Kind::kDataset;
    case H5I_DATATYPE:
      return Kind::kNamedType;
    default:
      return Kind::kOther;
  }
}

const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::kMissing:
      return "missing";
    case Kind::kGroup:
      return "a group";
    case Kind::kDataset:
      return "a data set";
    case Kind::kNamedType:
      return "a named type";
    default:
      return "another kind of object";
  }
}

// Where a walk down a path stopped short of its end: the component that is no group (its path
// as given, from `loc` on) and what it is.
struct Stop {
  std::string path;
  Kind kind = Kind::kMissing;
};

// Walks `path` below `loc` one link at a time (hard and soft links only; external links
// would open other files) and opens its last object into `object`. A component on the way that
// is no group makes the path kBlocked, with that component in `stop`.
Kind OpenObject(hid_t loc, const std::string& path, Handle& object, Stop* stop = nullptr) {
  object.reset();
  const bool absolute = !path.empty() && path[0] == '/';
  const std::vector<std::string> parts = SplitPath(path);
  std::string prefix = absolute ? "/" : "";
  if (parts.empty()) {
    object.reset(Lib().H5Oopen(loc, absolute ? "/" : ".", H5P_DEFAULT));
    return object ? KindOfId(object.get()) : Kind::kMissing;
  }
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (!prefix.empty() && prefix.back() != '/') prefix += '/';
    prefix += parts[i];
    const bool last = i + 1 == parts.size();
    const auto blocked = [&](Kind kind) {
      if (stop != nullptr) *stop = Stop{prefix, kind};
      return Kind::kBlocked;
    };
    if (Lib().H5Lexists(loc, prefix.c_str(), H5P_DEFAULT) <= 0) return Kind::kMissing;
    H5L_info_t link{};
    if (Lib().H5Lget_info(loc, prefix.c_str(), &link, H5P_DEFAULT) < 0) return Kind::kMissing;
    if (link.type != H5L_TYPE_HARD && link.type != H5L_TYPE_SOFT) return last ? Kind::kOther : blocked(Kind::kOther);
    Handle opened(Lib().H5Oopen(loc, prefix.c_str(), H5P_DEFAULT));
    if (!opened) return Kind::kMissing;
    const Kind kind = KindOfId(opened.get());
    if (last) {
      object = std::move(opened);
      return kind;
    }
    if (kind != Kind::kGroup) return blocked(kind);
  }
  return Kind::kMissing;
}

// A name the library gives through a (buffer, size) call, at most kMaxNameLength bytes; false
// when it gives none.
template <typename Call>
bool LibraryName(Call call, std::string& name) {
  name.clear();
  const ssize_t length = call(nullptr, 0);
  if (length < 0 || length > kMaxNameLength) return false;
  name.assign(static_cast<std::size_t>(length) + 1, '\0');
  if (call(name.data(), name.size()) != length) return false;
  name.resize(strnlen(name.data(), static_cast<std::size_t>(length)));
  return true;
}

// `path` below `loc` for messages: its path in the file ("/"-rooted, when the library knows
// where `loc` stands) and the file it lies in, as "\"/A/B\" in [f.h5]".
std::string Named(hid_t loc, const std::string& path) {
  std::string where = path;
  if (path.empty() || path[0] != '/') {
    std::string base;
    LibraryName([&](char* buffer, std::size_t size) { return Lib().H5Iget_name(loc, buffer, size); }, base);
    if (!base.empty() && base[0] == '/') {
      for (const std::string& part : SplitPath(path)) base += (base.back() == '/' ? "" : "/") + part;
      where = base;
    }
  }
  std::string file;
  LibraryName([&](char* buffer, std::size_t size) { return Lib().H5Fget_name(loc, buffer, size); }, file);
  return "\"" + where + "\"" + (file.empty() ? "" : " in [" + file + "]");
}

bool OpenKind(hid_t loc, const std::string& path, Kind wanted, Handle& out, std::string& why) {
  QuietErrors quiet;
  out.reset();
  Handle object;
  Stop stop;
  const Kind kind = OpenObject(loc, path, object, &stop);
  if (kind == wanted) {
    out = std::move(object);
    return true;
  }
  // A component on the way that is no group is named itself: that is where the wrong kind stands.
  if (kind == Kind::kBlocked)
    why = Named(loc, stop.path) + " is " + KindName(stop.kind) + ", not " + KindName(Kind::kGroup);
  else
    why = Named(loc, path) + " is " + KindName(kind) + ", not " + KindName(wanted);
  return false;
}

// A data set or an attribute: what is read from.
struct Source {
  hid_t id;
  bool attribute;
  Handle type() const { return Handle(attribute ? Lib().H5Aget_type(id) : Lib().H5Dget_type(id)); }
  Handle space() const { return Handle(attribute ? Lib().H5Aget_space(id) : Lib().H5Dget_space(id)); }
  // Its element type and data space; false, with the reason, when either cannot be read.
  bool describe(Handle& type_out, Handle& space_out, std::string& why) const {
    type_out = type();
    space_out = space();
    if (type_out && space_out) return true;
    why = "the element type or data space cannot be read";
    return false;
  }
  bool read(hid_t mem_type, void* buffer) const {
    return (attribute ? Lib().H5Aread(id, mem_type, buffer)
                      : Lib().H5Dread(id, mem_type, H5S_ALL, H5S_ALL, H5P_DEFAULT, buffer)) >= 0;
  }
};

// The dimensions and element count of a space, checked against the limits.
bool CheckedExtent(hid_t space, int wanted_rank, std::uint64_t max_elements,
                   std::vector<std::uint64_t>& dims, std::uint64_t& count, std::string& why) {
  dims.clear();
  count = 0;
  const H5S_class_t cls = Lib().H5Sget_simple_extent_type(space);
  int rank = 0;
  if (cls == H5S_NULL) {
    dims.push_back(0);
    rank = 1;
  } else if (cls == H5S_SCALAR) {
    count = 1;
  } else if (cls == H5S_SIMPLE) {
    rank = Lib().H5Sget_simple_extent_ndims(space);
    if (rank < 0 || rank > H5S_MAX_RANK) {
      why = "the data space has no valid rank";
      return false;
    }
    hsize_t raw[H5S_MAX_RANK] = {};
    if (rank > 0 && Lib().H5Sget_simple_extent_dims(space, raw, nullptr) != rank) {
      why = "the dimensions cannot be read";
      return false;
    }
    dims.assign(raw, raw + rank);
    count = 1;
    bool empty = false;
    for (std::uint64_t d : dims) empty = empty || d == 0;
    if (empty) {
      count = 0;
    } else {
      for (std::uint64_t d : dims) {
        if (count > max_elements / d) {
          why = "more than " + std::to_string(max_elements) + " elements";
          return false;
        }
        count *= d;
      }
    }
  } else {
    why = "the data space has no valid extent";
    return false;
  }
  if (wanted_rank >= 0 && rank != wanted_rank) {
    why = "rank " + std::to_string(rank) + " where rank " + std::to_string(wanted_rank) +
          " is expected";
    return false;
  }
  if (count > max_elements) {
    why = "more than " + std::to_string(max_elements) + " elements";
    return false;
  }
  return true;
}

// True when the deflate filter is in the data set's filter pipeline.
bool Deflated(hid_t creation) {
  const int filters = Lib().H5Pget_nfilters(creation);
  for (int i = 0; i < filters; ++i) {
    unsigned flags = 0, config = 0;
    std::size_t values = 0;
    char name[64] = {};
    if (Lib().H5Pget_filter2(creation, static_cast<unsigned>(i), &flags, &values, nullptr, sizeof name, name, &config) ==
        H5Z_FILTER_DEFLATE)
      return true;
  }
  return false;
}

thread_local FillBudget* tCurrentBudget = nullptr;

// The key of an open object (see ObjectKey); empty when the library cannot tell.
std::string KeyOf(hid_t object) {
#if H5_VERSION_GE(1, 12, 0)
  H5O_info2_t info{};
  if (Lib().H5Oget_info3(object, &info, H5O_INFO_BASIC) < 0) return {};
  std::string key = std::to_string(info.fileno) + ":";
  for (unsigned char byte : info.token.__data) key += std::to_string(byte) + ".";
  return key;
#else
  H5O_info_t info{};
  if (Lib().H5Oget_info2(object, &info, H5O_INFO_BASIC) < 0) return {};
  return std::to_string(info.fileno) + ":" + std::to_string(info.addr);
#endif
}

// True when what the file holds for a data set can back `count` elements of `element` bytes
// once read, so that an extent the file never wrote is refused before it sizes memory; `why`
// says so. A small data set may stand on its fill value alone. Contiguous and compact data are
// stored as they are read: all of their bytes, or none when never written. Chunks may be
// compressed (deflate, where it is in the filter pipeline, expands stored bytes at most 1032
// times), and a chunk never written reads as the fill value: a sound chunked data set may store
// little of its extent, so the part that only the fill value backs is bounded by the fill
// allowance (of the read, and of the run's FillBudget). A data set stores no more than its file
// holds.
bool StoredBytesCover(const Source& src, std::uint64_t count, std::size_t element, std::string& why) {
  constexpr std::uint64_t kAllowance = std::uint64_t{1} << 20, kDeflateRatio = 1032;
  if (src.attribute || element == 0 || count <= kAllowance / element) return true;
  const std::uint64_t wanted = count > UINT64_MAX / element ? UINT64_MAX : count * element;
  std::uint64_t stored = Lib().H5Dget_storage_size(src.id);
  Handle file(Lib().H5Iget_file_id(src.id));
  hsize_t size = 0;
  if (file && Lib().H5Fget_filesize(file.get(), &size) >= 0) stored = std::min<std::uint64_t>(stored, size);
  Handle creation(Lib().H5Dget_create_plist(src.id));
  const bool chunked = creation && Lib().H5Pget_layout(creation.get()) == H5D_CHUNKED;
  const std::uint64_t ratio = chunked && Deflated(creation.get()) ? kDeflateRatio : 1;
  const std::uint64_t backed = stored > UINT64_MAX / ratio ? UINT64_MAX : stored * ratio;
  if (backed >= wanted) return true;
  why = std::to_string(count) + " elements, of which the file stores " + std::to_string(stored) + " bytes";
  if (!chunked || wanted - backed > kFillAllowance) return false;
  FillBudget* budget = FillBudget::current();
  if (budget == nullptr || budget->take(KeyOf(src.id), wanted - backed)) {
    why.clear();
    return true;
  }
  why += " (more than the " + std::to_string(budget->left()) +
         " bytes that the conversion may still hold backed by the fill value alone)";
  return false;
}

// Selects in `file_space` (of dimensions `dims`) the first `n` elements in storage order: at
// most one block per dimension.
bool SelectPrefix(hid_t file_space, const std::vector<std::uint64_t>& dims, std::uint64_t n) {
  const std::size_t rank = dims.size();
  std::vector<hsize_t> start(rank, 0), count(rank, 1);
  bool first = true;
  std::uint64_t left = n;
  for (std::size_t d = 0; d < rank && left > 0; ++d) {
    std::uint64_t stride = 1;  // elements of one index of dimension d
    for (std::size_t e = d + 1; e < rank; ++e) stride *= dims[e];
    const std::uint64_t whole = left / stride;
    if (whole > 0) {
      count[d] = whole;
      for (std::size_t e = d + 1; e < rank; ++e) start[e] = 0, count[e] = dims[e];
      if (Lib().H5Sselect_hyperslab(file_space, first ? H5S_SELECT_SET : H5S_SELECT_OR, start.data(), nullptr,
                                    count.data(), nullptr) < 0)
        return false;
      first = false;
      left -= whole * stride;
    }
    // The rest lies in the next index of dimension d.
    start[d] += whole;
    count[d] = 1;
  }
  return !first;
}

template <typename T>
bool ReadNumbers(const Source& src, hid_t mem_type, bool floats_allowed, std::vector<T>& values,
                 const ArrayLimits& limits, std::string& why,
                 std::vector<std::uint64_t>* dims_out) {
  QuietErrors quiet;
  values.clear();
  Handle type, space;
  if (!src.describe(type, space, why)) return false;
  const H5T_class_t cls = Lib().H5Tget_class(type.get());
  if (cls != H5T_INTEGER && !(floats_allowed && cls == H5T_FLOAT)) {
    why = floats_allowed ? "the elements are not numbers" : "the elements are not integers";
    return false;
  }
  std::vector<std::uint64_t> dims;
  std::uint64_t count = 0;
  if (!CheckedExtent(space.get(), limits.rank, limits.max_elements, dims, count, why))
    return false;
  // Of a longer data set only the first `take` elements are held (an attribute is small: read
  // whole, then cut).
  const std::uint64_t held = src.attribute ? count : std::min(count, limits.take);
  if (!StoredBytesCover(src, held, Lib().H5Tget_size(type.get()), why)) return false;
  std::vector<T> buffer(static_cast<std::size_t>(held));
  bool read = held == 0;
  if (held == count) {
    read = read || src.read(mem_type, buffer.data());
  } else if (!read) {
    const hsize_t n = held;
    Handle memory(Lib().H5Screate_simple(1, &n, nullptr));
    read = memory && SelectPrefix(space.get(), dims, held) &&
           Lib().H5Dread(src.id, mem_type, memory.get(), space.get(), H5P_DEFAULT, buffer.data()) >= 0;
  }
  if (!read) {
    why = "the values cannot be read";
    return false;
  }
  if (buffer.size() > limits.take) buffer.resize(static_cast<std::size_t>(limits.take));
  values = std::move(buffer);
  if (dims_out) *dims_out = std::move(dims);
  return true;
}

bool ReadStringElements(const Source& src, std::vector<std::string>& values,
                        const StringLimits& limits, std::string& why) {
  QuietErrors quiet;
  values.clear();
  Handle type, space;
  if (!src.describe(type, space, why)) return false;
  if (Lib().H5Tget_class(type.get()) != H5T_STRING) {
    why = "the elements are not strings";
    return false;
  }
  std::vector<std::uint64_t> dims;
  std::uint64_t count = 0;
  if (!CheckedExtent(space.get(), limits.rank, limits.max_elements, dims, count, why))
    return false;
  if (!StoredBytesCover(src, count, Lib().H5Tget_size(type.get()), why)) return false;
  const htri_t variable = Lib().H5Tis_variable_str(type.get());
  if (variable < 0) {
    why = "the string type cannot be read";
    return false;
  }
  const H5T_cset_t cset = Lib().H5Tget_cset(type.get());
  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(count));
  if (variable > 0) {
    Handle mem(Lib().H5Tcopy(*Lib().c_string));
    if (!mem || Lib().H5Tset_size(mem.get(), H5T_VARIABLE) < 0 || Lib().H5Tset_cset(mem.get(), cset) < 0) {
      why = "no memory type for the strings";
      return false;
    }
    std::vector<char*> texts(static_cast<std::size_t>(count), nullptr);
    if (count > 0 && !src.read(mem.get(), texts.data())) {
      why = "the strings cannot be read";
      return false;
    }
    bool too_long = false;
    for (const char* text : texts) {
      const std::size_t n = text ? strnlen(text, limits.max_length + 1) : 0;
      too_long = too_long || n > limits.max_length;
      if (!too_long) out.emplace_back(text ? text : "", n);
    }
    if (count > 0) Lib().H5Dvlen_reclaim(mem.get(), space.get(), H5P_DEFAULT, texts.data());
    if (too_long) {
      why = "a string longer than " + std::to_string(limits.max_length) + " bytes";
      return false;
    }
  } else {
    const std::size_t size = Lib().H5Tget_size(type.get());
    if (size == 0 || size > limits.max_length) {
      why = "string elements of " + std::to_string(size) + " bytes exceed " +
            std::to_string(limits.max_length) + " bytes";
      return false;
    }
    // One byte more than stored, so that every element ends with a zero byte in memory.
    const std::size_t slot = size + 1;
    Handle mem(Lib().H5Tcopy(type.get()));
    if (!mem || Lib().H5Tset_size(mem.get(), slot) < 0 ||
        Lib().H5Tset_strpad(mem.get(), H5T_STR_NULLTERM) < 0) {
      why = "no memory type for the strings";
      return false;
    }
    std::vector<char> buffer(static_cast<std::size_t>(count) * slot, '\0');
    if (count > 0 && !src.read(mem.get(), buffer.data())) {
      why = "the strings cannot be read";
      return false;
    }
    for (std::uint64_t i = 0; i < count; ++i) {
      const char* text = buffer.data() + i * slot;
      out.emplace_back(text, strnlen(text, size));
    }
  }
  values = std::move(out);
  return true;
}

bool OneString(std::vector<std::string>& values, std::string& value, std::string& why) {
  if (values.size() != 1) {
    why = std::to_string(values.size()) + " strings where one is expected";
    return false;
  }
  value = std::move(values[0]);
  return true;
}

bool OpenAttribute(hid_t object, const std::string& name, Handle& attr, std::string& why) {
  if (Lib().H5Aexists(object, name.c_str()) <= 0) {
    why = "no attribute \"" + name + "\"";
    return false;
  }
  attr.reset(Lib().H5Aopen(object, name.c_str(), H5P_DEFAULT));
  if (!attr) {
    why = "the attribute \"" + name + "\" cannot be opened";
    return false;
  }
  return true;
}

}  // namespace

void Handle::reset(Id id) {
  if (id_ >= 0 && Lib().H5Iis_valid(id_) > 0) Lib().H5Idec_ref(id_);
  id_ = id;
}

QuietErrors::QuietErrors() {
  H5E_auto2_t func = nullptr;
  void* data = nullptr;
  if (Lib().H5Eget_auto2(H5E_DEFAULT, &func, &data) >= 0) {
    func_ = func;
    data_ = data;
    saved_ = true;
  }
  Lib().H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
}

QuietErrors::~QuietErrors() {
  if (saved_) Lib().H5Eset_auto2(H5E_DEFAULT, func_, data_);
}

bool UseLibrary(const char* file) {
  State() = Load(file != nullptr ? file : OXU_HDF5_LIBRARY);
  return State().failure.empty();
}

namespace {

// True when the open regular file holds HDF5's superblock signature: at its start or after a
// user block of 512, 1024, 2048, ... bytes.
bool HasSignature(int fd) {
  static constexpr unsigned char kSignature[8] = {0x89, 'H', 'D', 'F', '\r', '\n', 0x1a, '\n'};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  for (off_t at = 0; at + static_cast<off_t>(sizeof kSignature) <= st.st_size; at = at == 0 ? 512 : at * 2) {
    unsigned char head[sizeof kSignature];
    if (::pread(fd, head, sizeof head, at) == static_cast<ssize_t>(sizeof head) &&
        std::memcmp(head, kSignature, sizeof head) == 0)
      return true;
  }
  return false;
}

// Closes a descriptor of the opener when it goes.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

bool IsHdf5File(const std::string& path) {
  const InputOpen input = OpenInput(path.c_str());
  if (!input.opened()) return false;
  const Descriptor held{input.fd};
  return HasSignature(held.fd);
}

bool OpenFile(const std::string& path, Handle& file, std::string& why) {
  file.reset();
  if (!Lib().failure.empty()) {
    why = Lib().failure;
    return false;
  }
  // The library opens the file by its name, and would wait on a named pipe: the opener looks at
  // the file first and holds it open, and what the library opened must be that same regular file
  // (the path could have been replaced in between).
  const InputOpen input = OpenInput(path.c_str());
  if (!input.opened()) {
    why = "\"" + path + "\" cannot be opened: " + input.cause();
    return false;
  }
  const Descriptor held{input.fd};
  struct stat looked {};
  if (::fstat(held.fd, &looked) != 0 || !HasSignature(held.fd)) {
    why = "\"" + path + "\" is not an HDF5 file";
    return false;
  }
  QuietErrors quiet;
  Handle access(Lib().H5Pcreate(*Lib().file_access));
  // The POSIX driver, whose handle is the descriptor the library opened.
  if (!access || Lib().H5Pset_fapl_sec2(access.get()) < 0) {
    why = "\"" + path + "\" cannot be opened as an HDF5 file";
    return false;
  }
#if H5_VERSION_GE(1, 10, 7)
  // Nothing is written: no lock is needed, and file systems without locks must not fail.
  Lib().H5Pset_file_locking(access.get(), false, true);
#endif
  file.reset(Lib().H5Fopen(path.c_str(), kReadOnly, access.get()));
  if (!file) {
    why = "\"" + path + "\" cannot be opened as an HDF5 file";
    return false;
  }
  void* handle = nullptr;
  struct stat opened {};
  if (Lib().H5Fget_vfd_handle(file.get(), access.get(), &handle) < 0 || handle == nullptr ||
      ::fstat(*static_cast<int*>(handle), &opened) != 0 || !S_ISREG(opened.st_mode) ||
      opened.st_dev != looked.st_dev || opened.st_ino != looked.st_ino) {
    file.reset();
    why = "\"" + path + "\" cannot be opened: it was replaced while it was being opened, and what the HDF5 "
          "library opened is not the regular file looked at";
    return false;
  }
  return true;
}

Kind KindAt(Id loc, const std::string& path) {
  QuietErrors quiet;
  Handle object;
  return OpenObject(loc, path, object);
}

bool OpenGroup(Id loc, const std::string& path, Handle& group, std::string& why) {
  return OpenKind(loc, path, Kind::kGroup, group, why);
}

bool OpenDataset(Id loc, const std::string& path, Handle& dataset, std::string& why) {
  return OpenKind(loc, path, Kind::kDataset, dataset, why);
}

bool ListMembers(Id group, std::vector<std::string>& names, std::string& why,
                 std::size_t max_members) {
  QuietErrors quiet;
  names.clear();
  H5G_info_t info{};
  if (Lib().H5Gget_info(group, &info) < 0) {
    why = "not a group";
    return false;
  }
  if (info.nlinks > max_members) {
    why = "more than " + std::to_string(max_members) + " members";
    return false;
  }
  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(info.nlinks));
  for (hsize_t i = 0; i < info.nlinks; ++i) {
    std::string name;
    const auto byIndex = [&](char* buffer, std::size_t size) {
      return Lib().H5Lget_name_by_idx(group, ".", H5_INDEX_NAME, H5_ITER_INC, i, buffer, size, H5P_DEFAULT);
    };
    if (!LibraryName(byIndex, name)) {
      why = "a member name cannot be read";
      return false;
    }
    out.push_back(std::move(name));
  }
  std::sort(out.begin(), out.end());
  names = std::move(out);
  return true;
}

FillBudget::FillBudget(std::uint64_t bytes) : outer_(tCurrentBudget), left_(bytes) { tCurrentBudget = this; }
FillBudget::~FillBudget() { tCurrentBudget = outer_; }
FillBudget* FillBudget::current() { return tCurrentBudget; }

bool FillBudget::take(const std::string& key, std::uint64_t bytes) {
  if (!key.empty() && charged_.count(key) > 0) return true;
  if (bytes > left_) return false;
  left_ -= bytes;
  if (!key.empty()) charged_.insert(key);
  return true;
}

std::string FullName(Id loc, const std::string& path) {
  QuietErrors quiet;
  return Named(loc, path);
}

std::string ObjectKey(Id loc, const std::string& path) {
  QuietErrors quiet;
  Handle object;
  if (OpenObject(loc, path, object) == Kind::kMissing || !object) return {};
  return KeyOf(object.get());
}

bool DatasetShape(Id dataset, std::vector<std::uint64_t>& dims, std::string& why) {
  QuietErrors quiet;
  Handle space(Lib().H5Dget_space(dataset));
  if (!space) {
    why = "not a data set";
    return false;
  }
  std::uint64_t count = 0;
  return CheckedExtent(space.get(), -1, UINT64_MAX, dims, count, why);
}

bool ReadDoubles(Id dataset, std::vector<double>& values, const ArrayLimits& limits,
                 std::string& why, std::vector<std::uint64_t>* dims) {
  return ReadNumbers(Source{dataset, false}, *Lib().native_double, true, values, limits, why, dims);
}

bool ReadInts(Id dataset, std::vector<int>& values, const ArrayLimits& limits, std::string& why,
              std::vector<std::uint64_t>* dims) {
  return ReadNumbers(Source{dataset, false}, *Lib().native_int, false, values, limits, why, dims);
}

bool ReadStrings(Id dataset, std::vector<std::string>& values, const StringLimits& limits,
                 std::string& why) {
  return ReadStringElements(Source{dataset, false}, values, limits, why);
}

bool ReadDoubles(Id loc, const std::string& path, std::vector<double>& values,
                 const ArrayLimits& limits, std::string& why, std::vector<std::uint64_t>* dims) {
  values.clear();
  Handle dataset;
  if (!OpenDataset(loc, path, dataset, why)) return false;
  if (ReadDoubles(dataset.get(), values, limits, why, dims)) return true;
  why = "\"" + path + "\": " + why;
  return false;
}

bool ReadInts(Id loc, const std::string& path, std::vector<int>& values, const ArrayLimits& limits,
              std::string& why, std::vector<std::uint64_t>* dims) {
  values.clear();
  Handle dataset;
  if (!OpenDataset(loc, path, dataset, why)) return false;
  if (ReadInts(dataset.get(), values, limits, why, dims)) return true;
  why = "\"" + path + "\": " + why;
  return false;
}

bool ReadStrings(Id loc, const std::string& path, std::vector<std::string>& values,
                 const StringLimits& limits, std::string& why) {
  values.clear();
  Handle dataset;
  if (!OpenDataset(loc, path, dataset, why)) return false;
  if (ReadStrings(dataset.get(), values, limits, why)) return true;
  why = "\"" + path + "\": " + why;
  return false;
}

bool ReadString(Id loc, const std::string& path, std::string& value, std::string& why,
                std::size_t max_length) {
  std::vector<std::string> values;
  if (!ReadStrings(loc, path, values, StringLimits{-1, 1, max_length}, why)) return false;
  if (OneString(values, value, why)) return true;
  why = "\"" + path + "\": " + why;
  return false;
}

bool HasAttribute(Id object, const std::string& name) {
  QuietErrors quiet;
  return Lib().H5Aexists(object, name.c_str()) > 0;
}

bool ReadAttributeDoubles(Id object, const std::string& name, std::vector<double>& values,
                          const ArrayLimits& limits, std::string& why) {
  QuietErrors quiet;
  values.clear();
  Handle attr;
  if (!OpenAttribute(object, name, attr, why)) return false;
  if (ReadNumbers(Source{attr.get(), true}, *Lib().native_double, true, values, limits, why,
                  nullptr))
    return true;
  why = "attribute \"" + name + "\": " + why;
  return false;
}

bool ReadAttributeInts(Id object, const std::string& name, std::vector<int>& values,
                       const ArrayLimits& limits, std::string& why) {
  QuietErrors quiet;
  values.clear();
  Handle attr;
  if (!OpenAttribute(object, name, attr, why)) return false;
  if (ReadNumbers(Source{attr.get(), true}, *Lib().native_int, false, values, limits, why, nullptr))
    return true;
  why = "attribute \"" + name + "\": " + why;
  return false;
}

bool ReadAttributeStrings(Id object, const std::string& name, std::vector<std::string>& values,
                          const StringLimits& limits, std::string& why) {
  QuietErrors quiet;
  values.clear();
  Handle attr;
  if (!OpenAttribute(object, name, attr, why)) return false;
  if (ReadStringElements(Source{attr.get(), true}, values, limits, why)) return true;
  why = "attribute \"" + name + "\": " + why;
  return false;
}

bool ReadAttributeString(Id object, const std::string& name, std::string& value,
                         std::string& why, std::size_t max_length) {
  std::vector<std::string> values;
  if (!ReadAttributeStrings(object, name, values, StringLimits{-1, 1, max_length}, why))
    return false;
  if (OneString(values, value, why)) return true;
  why = "attribute \"" + name + "\": " + why;
  return false;
}

}  // namespace oxu::h5
