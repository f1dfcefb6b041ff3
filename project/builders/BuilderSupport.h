// Small pieces the surface and scatter builders share: the status banner, output file names
// made safe to join to the output folder, the value a data set holds at a node, and the data
// sets of an HDF5 object group.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "project/GMSDataSet.h"


class SkFile;

namespace oxu::formats {
class TextOut;
}

namespace oxu::builders {

// Most elements read from one HDF5 array of an object group.
constexpr std::uint64_t kMaxHdf5Elements = std::uint64_t{1} << 27;

// The line of 60 underscores, then the builder's title line, each as one status message.
void report_banner(const char* title);

// An output file name formed from project texts: blanks and tabs become "_" (double quotes are
// removed when dropQuotes is set), then separators, ':' and control characters become "_", so
// the name always stays one plain file name inside the output folder.
std::string output_file_name(std::string_view formed, bool dropQuotes);

// A file a builder creates in its output folder: the name as it stands on disk (lower case)
// and the path.
struct OutputFile {
  std::string name, path;
};
OutputFile output_file(const std::string& folder, std::string_view cleanName);

// Closes a finished output file. A file whose bytes could not all be written, or that could not
// be closed or given its name, is removed and reported through the error hook as "<who> :
// Write_File - Cannot write <path>: <reason>."; false then.
bool close_output(formats::TextOut& out, const char* who);

// Why an input file a project names cannot be read: empty when it is a file that opens for
// reading, else the system's reason ("No such file or directory", "Is a directory", ...).
std::string unreadable(const SkFile& file);
// The reason to give for an input that could not be read: unreadable()'s, or "cannot be read"
// when the file opens but its reader failed all the same.
std::string read_failure(const SkFile& file);

// The first component of value i of the time step; 0.0 without a step, outside its values or
// for an empty value.
double first_value(const TimeStep* step, long long i);

// One data set of an HDF5 object group: its member name and every value of its "Values".
struct Hdf5Values {
  std::string name;
  std::vector<double> values;
  // Value i, or 0.0 beyond the stored values.
  double at(std::size_t i) const { return i < values.size() ? values[i] : 0.0; }
};

// The data sets of the group at `path` below `group`: each member but "Guid", in name order,
// with its "<member>/Values" read as doubles. A missing group holds none. False, with `what`
// naming the object and `why` the reason, when a member cannot be read.
bool read_hdf5_data_sets(std::int64_t group, const std::string& path, std::vector<Hdf5Values>& sets,
                         std::string& what, std::string& why);

// Reads the one string at `path` below `group` (a set or TIN name), cut to 2047 characters.
bool read_hdf5_name(std::int64_t group, const std::string& path, std::string& name, std::string& why);

}  // namespace oxu::builders
