// A text form of small HDF5 files, for the fuzz target over HDF5 projects: the fuzzer changes
// the text, and the fixture writer turns it into a well-formed file, so that the changes reach
// the project's readers rather than the HDF5 library's own checks. One object a line, after the
// first line "H5TEXT":
//   g <path>                                a group
//   n <path> <type> [<d1>x<d2>...] : <v>... numbers (type f64 f32 i32 i16 i64 u8)
//   c <path> <type> : <v>                   a scalar number
//   e <path> <type>                         a data set with a null space
//   s <path> <length> [<dims>] : <a>|<b>... fixed-length strings (length 0: the longest + 1)
//   v <path> : <a>|<b>...                   variable-length strings
//   a <path> <name> <type> : <v>...         a numeric attribute
//   t <path> <name> : <text>                a fixed-length string attribute ("T": variable)
//   l <path> <target>                       a soft link
// Paths, names and targets are single words: in them "\s", "\t", "\n", "\r", "\v", "\f" and
// "\\" stand for a blank, a tab, a line feed, a carriage return, a vertical tab, a form feed and
// a backslash ("/3DGrid\s0"). In texts "\n", "\|" and "\\" stand for a line feed, a bar and a
// backslash. Counts and sizes are held small; what cannot be made is passed over.
#pragma once

#include <string>

namespace h5fix {

constexpr const char* kTextMagic = "H5TEXT\n";

// Writes the file the text describes; false when the text does not begin with kTextMagic or the
// file cannot be created.
bool WriteH5Text(const std::string& text, const std::string& path);

// The text form of an HDF5 file (groups, data sets, attributes and soft links), or "" when it
// cannot be read.
std::string DumpH5Text(const std::string& path);

}  // namespace h5fix
