// Fuzz target over GMS HDF5 projects: the first byte chooses the road (fuzz/hdf5/hdf5_roads.h),
// the rest is the files (see fuzz/common/Bundle.h), the first of them the project.
//   0  the project converter's scan of an HDF5 project with its builders (the byte's high bits
//      choose compression, subfolders and cropping);
//   1  the HDF5 converter class over a GMS HDF5 project, every output on (0x80: compressed);
//   2  the HDF5 readers themselves over every HDF5 file: each data set's shape and its values
//      read as reals, integers, strings and one string, and each attribute read in every way.
// A file given in the text form of tools/hdf5/h5_text.h is written as the HDF5 file it describes,
// so that changes reach the project's readers of groups, data sets and attributes (and the text
// files they name) rather than the HDF5 library's own checks. A file named "<folder>--<name>"
// is written into that subfolder (a model's concentration files lie in one).
#include "fuzz/hdf5/hdf5_roads.h"

#include <hdf5.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "converters/Converter.h"
#include "converters/gms/Hdf5.h"
#include "converters/ProjectConverters.h"
#include "fuzz/common/ProjectRun.h"
#include "tools/hdf5/h5_text.h"

namespace h5 = oxu::h5;

namespace {

constexpr std::uint64_t kMaxValues = 1 << 16;
constexpr std::size_t kMaxObjects = 256;

// Moves a file named "<folder>--<name>" into the subfolder; its path now.
std::string Place(const fuzzbundle::Scratch& scratch, const std::string& name) {
  const std::size_t mark = name.find("--");
  if (mark == std::string::npos) return scratch / name;
  const std::string folder = name.substr(0, mark), rest = name.substr(mark + 2);
  if (folder.find_first_not_of('.') == std::string::npos || rest.find_first_not_of('.') == std::string::npos)
    return scratch / name;
  ::mkdir((scratch / folder).c_str(), 0700);
  const std::string path = scratch / (folder + "/" + rest);
  return std::rename((scratch / name).c_str(), path.c_str()) == 0 ? path : scratch / name;
}

herr_t AttributeName(hid_t, const char* name, const H5A_info_t*, void* data) {
  auto& names = *static_cast<std::vector<std::string>*>(data);
  names.emplace_back(name);
  return names.size() < 64 ? 0 : 1;
}

// Reads every attribute of the object in each way; the number read whole.
int ReadAttributes(h5::Id object) {
  std::vector<std::string> names;
  H5Aiterate2(object, H5_INDEX_NAME, H5_ITER_INC, nullptr, &AttributeName, &names);
  int read = 0;
  const h5::ArrayLimits limits{-1, kMaxValues};
  const h5::StringLimits strings{-1, kMaxValues, 4096};
  for (const std::string& name : names) {
    std::string why, text;
    std::vector<double> reals;
    std::vector<int> ints;
    std::vector<std::string> texts;
    if (!h5::HasAttribute(object, name)) continue;
    read += h5::ReadAttributeDoubles(object, name, reals, limits, why);
    read += h5::ReadAttributeInts(object, name, ints, limits, why);
    read += h5::ReadAttributeStrings(object, name, texts, strings, why);
    read += h5::ReadAttributeString(object, name, text, why);
  }
  return read;
}

// Reads every data set and attribute below the group in each way; the number read whole.
int ReadGroup(h5::Id file, const std::string& path, int depth, std::size_t& objects) {
  h5::Handle group;
  std::string why;
  std::vector<std::string> members;
  if (!h5::OpenGroup(file, path, group, why) || !h5::ListMembers(group.get(), members, why, kMaxObjects)) return 0;
  int read = ReadAttributes(group.get());
  const h5::ArrayLimits limits{-1, kMaxValues};
  const h5::StringLimits strings{-1, kMaxValues, 4096};
  for (const std::string& member : members) {
    if (++objects > kMaxObjects) break;
    const std::string at = (path == "/" ? "" : path) + "/" + member;
    const h5::Kind kind = h5::KindAt(file, at);
    if (kind == h5::Kind::kGroup && depth < 8) {
      read += ReadGroup(file, at, depth + 1, objects);
    } else if (kind == h5::Kind::kDataset) {
      h5::Handle dataset;
      if (!h5::OpenDataset(file, at, dataset, why)) continue;
      std::vector<std::uint64_t> dims;
      std::vector<double> reals;
      std::vector<int> ints;
      std::vector<std::string> texts;
      std::string text;
      read += h5::DatasetShape(dataset.get(), dims, why);
      read += h5::ReadDoubles(dataset.get(), reals, limits, why, &dims);
      read += h5::ReadInts(dataset.get(), ints, limits, why);
      read += h5::ReadInts(file, at, ints, limits, why);
      read += h5::ReadStrings(dataset.get(), texts, strings, why);
      read += h5::ReadString(file, at, text, why);
      read += ReadAttributes(dataset.get());
    }
  }
  return read;
}

int ReadEveryObject(const std::vector<std::string>& paths) {
  int read = 0;
  for (const std::string& path : paths) {
    h5::Handle file;
    std::string why;
    if (!h5::IsHdf5File(path) || !h5::OpenFile(path, file, why)) continue;
    std::size_t objects = 0;
    read += ReadAttributes(file.get()) + ReadGroup(file.get(), "/", 0, objects);
  }
  return read;
}

}  // namespace

namespace hdf5fuzz {

int RunInput(const fuzzbundle::Scratch& scratch, const std::uint8_t* data, std::size_t size) {
  const fuzzbundle::Files files = fuzzbundle::Prepare(scratch, data, size);
  if (files.empty()) return 0;
  std::vector<std::string> paths;
  for (const auto& [name, bytes] : files) {
    paths.push_back(Place(scratch, name));
    if (bytes.compare(0, 7, h5fix::kTextMagic) == 0) h5fix::WriteH5Text(bytes, paths.back());
  }
  switch (Road(data[0])) {
    case 0:
      fuzzbundle::ConvertProject(scratch, files, data[0]);
      return 0;
    case 1: {
      GMS_HDF5_Converter factory;
      SkFile project(paths.front().c_str());
      int flags[] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
      Converter().create_converter(factory, project, 0, nullptr, (data[0] & 0x80) != 0, flags, false, 0, 0, 0, 0);
      return 0;
    }
    default:
      return ReadEveryObject(paths);
  }
}

}  // namespace hdf5fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) { return fuzzbundle::QuietStdout(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzbundle::Scratch scratch;
  hdf5fuzz::RunInput(scratch, data, size);
  return 0;
}
