/*
 * Forms and claims output names, reads counts from text lines, loads data sets from HDF5 groups,
 * and tells what could not be converted as it stood. Damage that still allows a conversion goes to
 * an InputDamage, and work goes on with 0 or fewer values; an HDF5 read that fails returns false
 * with its reason in a string. read_hdf5_data_sets loads the members, and check_hdf5_values
 * compares one of them with its object's count. For text, read_count's unsound flag and
 * SurplusRows show when a count is already known to be wrong, which check_length takes as
 * countTold.
 */
#include "project/builders/BuilderSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cerrno>
#include <cstring>

#include "converters/gms/Hdf5.h"
#include "converters/HostHooks.h"
#include "converters/InputDamage.h"
#include "converters/NonFiniteValues.h"
#include "foundation/CNumber.h"
#include "foundation/RegularFile.h"
#include "project/OutputName.h"
#include "converters/formats/StagedFile.h"
#include "converters/formats/SurfaceFiles.h"
#include "converters/formats/TextOut.h"
#include "foundation/SkFile.h"
#include "foundation/SkFileReader.h"

namespace oxu::builders {

// The title goes in as an argument, not as the format, so a '%' in it prints as it is; it must
// bring its own line end.
void report_banner(const char* title) {
  report_status("%s\n", std::string(60, '_').c_str());
  report_status("%s", title);
}

std::string output_file_name(std::string_view formed, bool dropQuotes) {
  // The formed name always carries a prefix or an extension, so it never cleans to nothing.
  return clean_output_name(formats::clean_file_name(formed, dropQuotes));
}

// Lower case makes names that differ in case alone meet at one path, which NameClaims relies on to
// keep them apart. The folder keeps its case. The cast matters because tolower is undefined for
// negative values other than EOF.
OutputFile output_file(const std::string& folder, std::string_view cleanName) {
  OutputFile f;
  f.name = cleanName;
  for (char& c : f.name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  f.path = folder + "/" + f.name;
  return f;
}

// Claims all files of a set or none: the paths are checked before the first is inserted, so a set
// refused halfway leaves nothing behind when pick tries the next suffix.
bool NameClaims::take(const std::vector<OutputFile>& set) {
  for (const OutputFile& f : set)
    if (paths_.count(f.path) > 0 || formats::OutputRun::written(f.path)) return false;
  // The files of one set differ in the parts their builder fixes (prefix, extension).
  for (const OutputFile& f : set) paths_.insert(f.path);
  return true;
}

bool read_count(SkFileReader& in, int i, int& count, InputDamage& damage, bool* unsound) {
  // Read wide, so that a count beyond what an int holds is told as the file spells it.
  double number = 0.0;
  if (!read_number(in, i, number, damage)) return false;
  const std::string word = in.GetWord(i).c_str();
  // A word that is not all number counts as told from the start, so the fraction check below is
  // skipped for it.
  bool told = !is_number(word.c_str());
  auto as_zero = [&](std::string_view kind, const std::string& what) {
    damage.add(kind, what + " '" + std::string(in.GetWord(0).c_str()) + " " + word + "' at line " +
                         std::to_string(in.CurrentLineNumber()) + " of " + damage.named() + " read as 0");
    number = 0.0;
    told = true;
  };
  // Both range checks come before the conversion to int, so "-4" and "1e10" reach it as 0.
  // 2147483648 is one above the largest int, hence the >=.
  if (number < 0.0)
    as_zero("negative count", "negative count");
  else if (number >= 2147483648.0)
    as_zero("count past int", "too large count");
  count = truncate_to_int(number);
  // A count is a whole number: a fraction (or a number too small to be one) is told, as the
  // reader took it.
  int whole = 0;
  const IntegerWord spelled = read_integer_word(word.c_str(), whole);
  if (!told && (spelled == IntegerWord::kFraction || spelled == IntegerWord::kUnderflow)) {
    damage.not_a_number(word, in.CurrentLineNumber(), count);
    told = true;
  }
  if (unsound != nullptr) *unsound = told;
  return true;
}

bool beyond_int(SkFileReader& in, int i) {
  double number = 0.0;
  if (read_number_word(in.GetWord(i).c_str(), number) == NumberWord::kNone) return false;
  // The smallest int, -2147483648, still fits, while 2147483648 is the first value above the
  // range, so the two ends are tested differently.
  return number >= 2147483648.0 || number < -2147483648.0;
}

bool dimension_unsound(SkFileReader& in, int i) {
  const std::string word = in.GetWord(i).c_str();
  if (word.empty()) return false;
  int value = 0;
  return read_integer_word(word.c_str(), value) != IntegerWord::kWhole;
}

void SurplusRows::expect(long long counted, std::string countLine) {
  // Must run first, while counted_ and countLine_ still describe the block before; it may set
  // told_, which is then cleared for the new block.
  tell();
  told_ = false;
  counted_ = counted;
  countLine_ = std::move(countLine);
  counting_ = true;
}

// Counts while a block is open. The first line that does not start with a number closes the count,
// so later rows of numbers are not taken until the next expect().
bool SurplusRows::take(const std::string& first) {
  if (!counting_) return false;
  if (starts_with_number(first.c_str())) {
    ++surplus_;
    return true;
  }
  tell();
  return false;
}

// Can be called repeatedly: the surplus goes back to 0, so the destructor adds nothing after an
// earlier call, while told_ stays set until expect(). With 2 rows counted and 3 more found, the
// text gives 5 rows and "the last 3 not converted"; for a single surplus row the number is left
// out.
void SurplusRows::tell() {
  if (surplus_ > 0) told_ = true;
  if (surplus_ > 0)
    damage_.add("surplus " + what_, std::to_string(counted_ + surplus_) + " " + what_ + " for " + countLine_ + " in " +
                                        damage_.named() + ": the last" +
                                        (surplus_ > 1 ? " " + std::to_string(surplus_) : "") + " not converted");
  surplus_ = 0;
  counting_ = false;
}

void check_length(std::size_t have, std::size_t count, const std::string& what, const char* name, InputDamage& damage,
                  bool countTold, const std::string& source) {
  // With countTold a longer set is passed over, but a shorter one is still told: 5 values for 8
  // points give "the rest written as 0", 10 for 8 give "the last 2 not converted".
  if (have == count || (countTold && have > count)) return;
  const std::string said = std::to_string(have) + " values for " + std::to_string(count) + " " + what + " in " +
                           damage.named() + " from the data set [" + (name ? name : "") + "]" +
                           (source.empty() ? "" : " of [" + source + "]") + ": ";
  if (have < count)
    damage.add("short data set", said + "the rest written as 0");
  else
    damage.add("long data set", said + "the last " + std::to_string(have - count) + " not converted");
}

// A null step counts as 0 values, so it is told as short unless count is 0 as well.
void check_length(const GMSDataSet& set, const TimeStep* step, std::size_t count, const std::string& what,
                  InputDamage& damage, bool countTold) {
  check_length(step ? step->values_read() : 0, count, what, set.name, damage, countTold, set.source);
}

bool close_output(formats::TextOut& out, const char* who) {
  if (out.close()) return true;
  // A file that could not even be opened was reported then, or names its reason here.
  const std::string why = out.error();
  if (!why.empty()) report_error("%s : Write_File - Cannot write %s.\n", who, why.c_str());
  return false;
}

// The result is itself a format with one %s left to fill, so "a%b" in the path becomes "a%%b". who
// and what go in unchanged and must hold no '%'.
std::string read_error_format(const char* who, const char* what, const std::string& file) {
  std::string shown;
  for (char ch : file) shown += ch == '%' ? std::string("%%") : std::string(1, ch);
  return std::string(who) + " : Write_File - Error reading " + what + " in [" + shown + "]! \n%s\n";
}

// Changes the held texts in place, then says them. The file goes in before the first line end, or
// at the end of a text without one; messages that are no errors, and errors that already contain
// the path, are left alone.
void say_naming(HeldMessages& held, const std::string& file) {
  for (auto& [error, text] : held.messages) {
    if (!error || text.find(file) != std::string::npos) continue;
    const std::size_t end = text.find('\n');
    text.insert(end == std::string::npos ? text.size() : end, " in [" + file + "]");
  }
  held.say();
}

std::string unreadable(const SkFile& file) { return InputCause(file.DiskPath()); }

std::string read_failure(const SkFile& file) {
  const std::string why = unreadable(file);
  return why.empty() ? "cannot be read" : why;
}

double first_value(const TimeStep* step, long long i) {
  // The sign is tested before the cast, since -1 as size_t would become a huge index.
  if (step == nullptr || i < 0) return 0.0;
  return step->value(static_cast<std::size_t>(i));
}

std::string zero_nonfinite(std::vector<double>& values, std::int64_t loc, const std::string& path) {
  NonFiniteValues tally;
  tally.zero(values);
  return tally.message(h5::FullName(loc, path));
}

namespace {

std::string shape_text(const std::vector<std::uint64_t>& dims) {
  std::string text;
  for (std::uint64_t d : dims) text += (text.empty() ? "" : " x ") + std::to_string(d);
  return text;
}

// Reads the first step of one "Values" array (see Hdf5Values), at most `count` values of it.
bool read_hdf5_values(std::int64_t members, const std::string& member, std::size_t count, Hdf5Values& set,
                      std::string& why) {
  h5::Handle values_set;
  std::vector<std::uint64_t> dims;
  if (!h5::OpenDataset(members, member, values_set, why) || !h5::DatasetShape(values_set.get(), dims, why))
    return false;
  // Multiplies with a ceiling: the division finds an overflow before it happens, and a product
  // past 2^62 is held at 2^62. A zero extent skips the division and makes the product 0.
  auto product = [](auto first, auto last) {
    std::uint64_t n = 1;
    for (; first != last; ++first)
      n = *first != 0 && n > kMaxDeclaredElements / *first ? kMaxDeclaredElements : n * *first;
    return n;
  };
  std::uint64_t stride = 1;  // values of one step lie this far apart (a vector's components)
  if (dims.size() <= 1) {
    // A list: one step, or several steps of the object's length one after the other.
    set.declared = dims.empty() ? 1 : dims[0];
    // A list of 12 values for 4 nodes is 3 steps, so one step is 4; 10 values for 4 do not divide
    // evenly and stay 10, which check_length can then tell.
    if (count > 0 && set.declared > count && set.declared % count == 0) set.declared = count;
  } else if (dims.size() == 2) {
    set.declared = dims[1];  // a table of steps, a row each
  } else if (dims.size() == 3 && dims[2] == 3) {
    set.declared = dims[1];  // steps of vectors: the first component of each
    stride = 3;
  } else {
    set.declared = product(dims.begin() + 1, dims.end());
    set.layout = shape_text(dims);
  }
  auto values = std::make_shared<std::vector<double>>();
  h5::ArrayLimits limits;
  limits.max_elements = kMaxDeclaredElements;
  // The first step lies at the front of the row-major array, so a prefix is enough: 4 vectors with
  // stride 3 need (4 - 1) * 3 + 1 = 10 numbers, for those at 0, 3, 6 and 9. Zero has its own case
  // because take - 1 would wrap.
  const std::uint64_t take = std::min<std::uint64_t>(count, set.declared);
  limits.take = take == 0 ? 0 : (take - 1) * stride + 1;
  if (!h5::ReadDoubles(members, member, *values, limits, why)) {
    why = named_failure(members, member, why);
    return false;
  }
  // Packs the first components to the front in place; n does not pass i, so no value is
  // overwritten before it is read.
  if (stride > 1) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < values->size(); i += stride) (*values)[n++] = (*values)[i];
    values->resize(n);
  }
  // Has to happen before the array is handed over, since Hdf5Values holds it as const and several
  // members may share it.
  set.nonfinite = zero_nonfinite(*values, members, member);
  set.values = std::move(values);
  return true;
}

}  // namespace

// Keeps what at the object in hand, so that a failure names it. After false, sets may still hold
// the members read before the failure and must not be taken as complete.
bool read_hdf5_data_sets(std::int64_t group, const std::string& path, std::size_t count,
                         std::vector<Hdf5Values>& sets, std::string& what, std::string& why) {
  sets.clear();
  what = path;
  if (h5::KindAt(group, path) == h5::Kind::kMissing) return true;  // no data sets; anything else must be a group
  h5::Handle members;
  std::vector<std::string> names;
  if (!h5::OpenGroup(group, path, members, why) || !h5::ListMembers(members.get(), names, why)) return false;
  // Values of one data set that several members link to are read and held once.
  std::map<std::string, Hdf5Values> read;
  for (const std::string& name : names) {
    if (name == "Guid") continue;
    Hdf5Values set;
    what = path + "/" + name + "/Values";
    const std::string member = name + "/Values";
    const std::string key = h5::ObjectKey(members.get(), member);
    // An empty key identifies nothing, so such a member is read on its own. A reused entry shares
    // the array through its pointer; the name is set afterwards, for each member.
    if (const auto same = read.find(key); !key.empty() && same != read.end()) {
      set = same->second;
    } else {
      if (!read_hdf5_values(members.get(), member, count, set, why)) return false;
      if (!key.empty()) read[key] = set;
    }
    set.name = name;
    sets.push_back(std::move(set));
  }
  return true;
}

// A table of another shape gets one message in place of the length check, since its declared
// length is a product of extents and not a step's length: a 2 x 2 x 2 table declares 4.
void check_hdf5_values(const Hdf5Values& set, std::size_t count, const std::string& what, InputDamage& damage) {
  if (!set.nonfinite.empty()) damage.add("no number in " + set.name, set.nonfinite);
  if (set.layout.empty()) {
    // The minimum keeps a 64-bit length from wrapping where size_t is narrower, which could make a
    // wrong length look right.
    check_length(static_cast<std::size_t>(std::min<std::uint64_t>(set.declared, SIZE_MAX)), count, what,
                 set.name.c_str(), damage);
    return;
  }
  const std::size_t held = set.held();
  damage.add("values layout", "a table of " + set.layout + " values for " + std::to_string(count) + " " + what +
                                  " in " + damage.named() + " from the data set [" + set.name +
                                  "] is no list or table of steps: its first " + std::to_string(held) + " converted" +
                                  (held < count ? ", the rest written as 0" : ""));
}

std::string named_failure(std::int64_t loc, const std::string& path, const std::string& why) {
  const std::string relative = "\"" + path + "\": ";
  // Searching backwards from position 0 is a starts-with test: a reason that quotes the path later
  // in its text, or not at all, is returned unchanged.
  if (why.rfind(relative, 0) != 0) return why;
  return h5::FullName(loc, path) + ": " + why.substr(relative.size());
}

bool read_hdf5_name(std::int64_t group, const std::string& path, std::string& name, std::string& why) {
  if (!h5::ReadString(group, path, name, why, 1u << 16)) {
    why = named_failure(group, path, why);
    return false;
  }
  // A name of 2047 bytes passes whole; a longer one that could be read is shortened without a
  // message.
  if (name.size() > 2047) name.resize(2047);
  return true;
}

}  // namespace oxu::builders
