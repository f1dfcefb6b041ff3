// Small pieces the surface and scatter builders share: the status banner, output file names
// made safe to join to the output folder, the value a data set holds at a node, and the data
// sets of an HDF5 object group.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "converters/HostHooks.h"
#include "project/GMSDataSet.h"


class SkFile;
class SkFileReader;

namespace oxu {
class InputDamage;
}

namespace oxu::formats {
class TextOut;
}

namespace oxu::builders {

// Most elements read from one HDF5 array of an object group.
constexpr std::uint64_t kMaxHdf5Elements = std::uint64_t{1} << 27;
// Most elements a data set's values may declare: only as many as its object counts are held.
constexpr std::uint64_t kMaxDeclaredElements = std::uint64_t{1} << 62;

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

// The output files of a builder's objects, kept apart: two objects whose names print alike (a
// TIN block that keeps the name of the one before, data sets whose names differ only in case or
// in characters a file name drops) get files of different names.
class NameClaims {
 public:
  // `files(suffix)` forms the files of one object with the suffix "" and, when one of them is
  // claimed here already or was written earlier in the conversion, with "_2", "_3", ... The
  // files of the first free suffix are claimed; the suffix is returned.
  template <typename Files>
  std::string pick(Files files) {
    for (int k = 1;; ++k) {
      std::string suffix = k == 1 ? std::string() : "_" + std::to_string(k);
      if (take(files(suffix))) return suffix;
    }
  }
  // One file in `folder`: `name(suffix)` forms its clean name with the suffix.
  template <typename Name>
  OutputFile one(const std::string& folder, Name name) {
    auto files = [&](const std::string& suffix) { return std::vector<OutputFile>{output_file(folder, name(suffix))}; };
    return files(pick(files))[0];
  }

 private:
  bool take(const std::vector<OutputFile>& set);
  std::set<std::string> paths_;
};

// Closes a finished output file. A file whose bytes could not all be written, or that could not
// be closed or given its name, is removed and reported through the error hook as "<who> :
// Write_File - Cannot write <path>: <reason>."; false then.
bool close_output(formats::TextOut& out, const char* who);

// The format of a grid file's reading error that names the file: "<who> : Write_File - Error
// reading <what> in [<file>]! \n%s\n" (a '%' of the path doubled, so that only the line's
// text is filled in).
std::string read_error_format(const char* who, const char* what, const std::string& file);

// Says the messages held, each error that does not name `file` with " in [file]" added to its
// first line.
void say_naming(HeldMessages& held, const std::string& file);

// Why an input file a project names cannot be read: empty when it is a regular file that opens
// for reading, else the input opener's cause: the system's reason ("No such file or directory",
// "Permission denied", ...) or what stands in its place ("it is a named pipe, not a regular
// file"). Never waits on a pipe.
std::string unreadable(const SkFile& file);
// The reason to give for an input that could not be read: unreadable()'s, or "cannot be read"
// when the file opens but its reader failed all the same.
std::string read_failure(const SkFile& file);

// The first component of value i of the time step; 0.0 without a step, outside its values or
// for an empty value.
double first_value(const TimeStep* step, long long i);

// A count from word i of the line (a point, vertex or triangle count), read as read_number
// reads it; a negative count, and one beyond what an int holds, is told as the file spells it
// ("negative count '<keyword> -4' at line <n> of [file] read as 0", "too large count
// '<keyword> 1e10' ...") and read as 0. `unsound` (when given) is set when the count was told
// (negative, too large, a fraction, or not all number): the rows after it are then part of that damage.
// False when the line has no word i.
bool read_count(SkFileReader& in, int i, int& count, InputDamage& damage, bool* unsound = nullptr);

// True when word i of the line starts with a number beyond what an int holds (which read_number
// clamps): a size read from it is refused naming the word as the file spells it.
bool beyond_int(SkFileReader& in, int i);
// True when word i of the line is there and is a size that cannot be: no whole number as
// read_integer_word reads it (a fraction, hexadecimal, text after its number, no number at all)
// or one beyond what an int holds.
bool dimension_unsound(SkFileReader& in, int i);

// Rows of numbers that follow a counted block of rows beyond its count, up to the next line
// that starts with a word (a keyword, known or not): each block's surplus is told once through
// `damage` as "<rows> <what> for <count line> in [file]: the last <k> not converted".
class SurplusRows {
 public:
  SurplusRows(InputDamage& damage, std::string what) : damage_(damage), what_(std::move(what)) {}
  ~SurplusRows() { tell(); }
  SurplusRows(const SurplusRows&) = delete;
  SurplusRows& operator=(const SurplusRows&) = delete;
  // A block of `counted` rows was read for the count line ("TRI 2 at line 9"): rows of numbers
  // after it are counted.
  void expect(long long counted, std::string countLine);
  // The line after a block whose first word is `first`: true when it is a surplus row; a line
  // that starts with a word ends the count and tells it.
  bool take(const std::string& first);
  // Tells the surplus counted so far and stops counting.
  void tell();
  // True when the block last expected had rows beyond its count (told).
  bool surplus_told() const { return told_; }

 private:
  InputDamage& damage_;
  std::string what_, countLine_;
  long long counted_ = 0, surplus_ = 0;
  bool counting_ = false, told_ = false;
};

// Tells, once per file through `damage`, a data set whose length differs from its object's count
// of nodes, points or cells: "<have> values for <count> <what> in [file] from the data set
// [<name>] (of [<source>], the file its values came from, when given): ", then "the rest written
// as 0" for a shorter one, "the last <k> not converted" for a longer one. With `countTold` set the
// object's count was told as damaged (a count that is no number, or rows beyond it): a data set
// longer than it is that damage, not told again.
void check_length(std::size_t have, std::size_t count, const std::string& what, const char* name, InputDamage& damage,
                  bool countTold = false, const std::string& source = {});
// The same for the values of a data set's time step (none without a step).
void check_length(const GMSDataSet& set, const TimeStep* step, std::size_t count, const std::string& what,
                  InputDamage& damage, bool countTold = false);

// One data set of an HDF5 object group: its member name, the length of one time step of its
// "Values" and the first step's values held: at most as many as its object has nodes or points.
// The layouts of values: a list of one step, or of several steps of the object's length one
// after the other; a table of steps, a row each; a table of steps of vectors ([steps, n, 3]),
// of which the first component of each is converted. A table of another shape is converted from
// its first values and told (`layout`). Values that are no numbers (NaN, infinities) are held as
// 0.0 and told once for the data set (`nonfinite`). Members that link to one data set share one
// copy of its values.
struct Hdf5Values {
  std::string name;
  std::uint64_t declared = 0;
  std::shared_ptr<const std::vector<double>> values;
  std::string layout;     // the table's shape, when it is no layout of values ("2 x 2 x 2")
  std::string nonfinite;  // the message of values held that are no numbers, when there are any
  std::size_t held() const { return values ? values->size() : 0; }
  // Value i, or 0.0 beyond the values held.
  double at(std::size_t i) const { return i < held() ? (*values)[i] : 0.0; }
};

// The data sets of the group at `path` below `group`: each member but "Guid", in name order,
// with at most the first `count` values of a step of its "<member>/Values" read as doubles. A
// missing group holds none. False, with `what` naming the object and `why` the reason, when
// something else stands at `path` or a member cannot be read.
bool read_hdf5_data_sets(std::int64_t group, const std::string& path, std::size_t count,
                         std::vector<Hdf5Values>& sets, std::string& what, std::string& why);

// Tells through `damage` what a data set of an HDF5 object holds that is not converted as it
// stands: values that are no numbers, a table of another shape, or a step of another length
// than the object's `count` (check_length).
void check_hdf5_values(const Hdf5Values& set, std::size_t count, const std::string& what, InputDamage& damage);

// Makes every value of an array read from `path` below `loc` that is no number (NaN, an
// infinity) 0.0. Returns the message that tells them, once for the array ("" when there is
// none): "value 'nan' at [<i>] of "<full path>" in [file] read as 0 (and <k> more like it)".
std::string zero_nonfinite(std::vector<double>& values, std::int64_t loc, const std::string& path);

// The reason of a failed HDF5 read of `path` below `loc`, the object named by its full path and
// its file ("\"/TINModule/a/Datasets/h/Values\" in [f.h5]: ..."): the reader names it by `path`
// alone.
std::string named_failure(std::int64_t loc, const std::string& path, const std::string& why);

// Reads the one string at `path` below `group` (a set or TIN name), cut to 2047 characters.
bool read_hdf5_name(std::int64_t group, const std::string& path, std::string& name, std::string& why);

}  // namespace oxu::builders
