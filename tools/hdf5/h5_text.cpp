// The text form of small HDF5 files: written through the fixture writer, read back with the
// HDF5 library.
#include "tools/hdf5/h5_text.h"

#include <hdf5.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "tools/hdf5/h5_fixture.h"

namespace h5fix {
namespace {

// Bounds on elements per data set or attribute and on bytes per string. They keep a short text
// with large dimensions from asking for huge buffers.
constexpr std::size_t kMaxValues = 1 << 16;
constexpr std::size_t kMaxStringLength = 4096;

// Leaves stored unset when the word is unknown, so callers may use it only after a true result.
bool ParseStored(const std::string& word, Stored& stored) {
  static const std::pair<const char*, Stored> kNames[] = {{"f64", Stored::kF64}, {"f32", Stored::kF32},
                                                          {"i32", Stored::kI32}, {"i16", Stored::kI16},
                                                          {"i64", Stored::kI64}, {"u8", Stored::kU8}};
  for (const auto& [name, value] : kNames)
    if (word == name) return (stored = value), true;
  return false;
}

// "\s", "\t", "\n", "\r", "\v" and "\f" stand for a blank, a tab, a line feed, a carriage
// return, a vertical tab and a form feed; a backslash before any other character stands for that
// character.
std::string Unescape(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept as a plain character.
    if (s[i] == '\\' && i + 1 < s.size()) {
      ++i;
      switch (s[i]) {
        case 's': out += ' '; break;
        case 't': out += '\t'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 'v': out += '\v'; break;
        case 'f': out += '\f'; break;
        default: out += s[i]; break;
      }
    } else {
      out += s[i];
    }
  }
  return out;
}

// A text of a list (line feeds, bars and backslashes escaped) or, with `name`, a path or a name
// that must stay one word of its line (backslashes and every white space escaped).
std::string Escape(const std::string& s, bool name = false) {
  // The two arrays run in parallel: the position of a character in kWhite picks its letter in
  // kLetters, so both must keep the same order, which Unescape reverses.
  static constexpr char kWhite[] = " \t\n\r\v\f", kLetters[] = "stnrvf";
  std::string out;
  for (char c : s) {
    // strchr would also find the terminating zero of kWhite, so a zero character is excluded
    // first.
    const char* white = c == '\0' ? nullptr : std::strchr(kWhite, c);
    if (c == '\\' || (c == '|' && !name)) out += std::string("\\") + c;
    else if (white != nullptr && (name || c == '\n')) out += std::string("\\") + kLetters[white - kWhite];
    else out += c;
  }
  return out;
}

// The texts of a list separated by unescaped bars.
std::vector<std::string> SplitTexts(const std::string& s) {
  // Starting with one text means that an empty input gives one empty string, and "a||b" gives
  // three with an empty one in the middle.
  std::vector<std::string> out(1);
  for (std::size_t i = 0; i < s.size() && out.size() <= kMaxValues; ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      // The pair is copied undecoded so that an escaped bar does not split. The input a\|b|c
      // becomes a\|b and c here, and the first turns into a|b below.
      out.back() += s.substr(i, 2);
      ++i;
    } else if (s[i] == '|') {
      out.emplace_back();
    } else {
      out.back() += s[i];
    }
  }
  // Decoding comes before the cut, so the limit counts real characters and no escape pair is
  // split.
  for (auto& t : out) t = Unescape(t).substr(0, kMaxStringLength);
  return out;
}

// A word that is not a number counts as 0, as strtod returns it. The size is tested before the
// next word is taken, so reading stops at kMaxValues.
std::vector<double> ParseNumbers(const std::string& s) {
  std::vector<double> out;
  std::istringstream in(s);
  std::string word;
  while (out.size() < kMaxValues && in >> word) out.push_back(std::strtod(word.c_str(), nullptr));
  return out;
}

// "<d1>x<d2>..." into dims; false when the word is not of that form or the product is too big.
bool ParseDims(const std::string& word, std::vector<std::uint64_t>& dims) {
  // "3x4" gives the parts "3" and "4". After the last part, at is one past the end and the loop
  // stops; a trailing "x", as in "3x", leaves an empty part and is refused.
  dims.clear();
  std::uint64_t product = 1;
  std::size_t at = 0;
  while (at <= word.size()) {
    const std::size_t end = std::min(word.find('x', at), word.size());
    const std::string part = word.substr(at, end - at);
    // At most six digits per part, with the running product at or below kMaxValues, keeps the next
    // multiplication far from overflowing 64 bits. A dimension of 0 is accepted.
    if (part.empty() || part.find_first_not_of("0123456789") != std::string::npos || part.size() > 6) return false;
    dims.push_back(std::stoull(part));
    product *= dims.back();
    if (product > kMaxValues || dims.size() > 4) return false;
    at = end + 1;
  }
  return !dims.empty();
}

std::size_t Product(const std::vector<std::uint64_t>& dims) {
  std::size_t n = 1;
  for (auto d : dims) n *= d;
  return n;
}

}  // namespace

// Replays the text line by line through File. False means that the magic is missing or the file
// could not be created; lines of an unknown kind or with unusable words are skipped.
bool WriteH5Text(const std::string& text, const std::string& path) {
  // Tested before File is constructed, because constructing it truncates whatever is at path.
  if (text.compare(0, std::string(kTextMagic).size(), kTextMagic) != 0) return false;
  File file(path);
  if (!file.ok()) return false;
  std::istringstream lines(text.substr(std::string(kTextMagic).size()));
  std::string line;
  while (std::getline(lines, line)) {
    // The first " : " separates the words from the values. DumpH5Text escapes white space in paths
    // and names, so they cannot contain this separator.
    const std::size_t colon = line.find(" : ");
    const std::string head = line.substr(0, colon);
    const std::string tail = colon == std::string::npos ? "" : line.substr(colon + 3);
    std::istringstream words(head);
    std::string kind, object, a, b;
    // Missing words stay empty. The meaning of a and b depends on the kind: stored type and shape
    // for "n", length and shape for "s", name and stored type for "a".
    words >> kind >> object >> a >> b;
    object = Unescape(object);
    if (object.empty() || object[0] != '/' || object.size() > 256) continue;
    // The attribute's name, or the link's target.
    const std::string name = Unescape(a).substr(0, 256);
    Stored stored;
    std::vector<std::uint64_t> dims;
    // The kinds are g group, n numbers, c scalar, e null space, s fixed-length and v
    // variable-length strings, a numeric attribute, t and T fixed- and variable-length string
    // attributes, and l soft link.
    if (kind == "g") {
      file.group(object);
    } else if (kind == "n" && ParseStored(a, stored)) {
      std::vector<double> values = ParseNumbers(tail);
      // File::numbers reads as many elements as the shape has, so the list is made to fit: shape
      // 2x3 with values "1 2" is written as 1 2 0 0 0 0, and surplus values are dropped. Without a
      // usable shape the list is one-dimensional.
      if (!b.empty() && ParseDims(b, dims)) values.resize(Product(dims));
      else dims.clear();
      file.numbers(object, values, stored, dims);
    } else if (kind == "c" && ParseStored(a, stored)) {
      const std::vector<double> values = ParseNumbers(tail);
      file.scalar(object, values.empty() ? 0.0 : values[0], stored);
    } else if (kind == "e" && ParseStored(a, stored)) {
      file.empty(object, stored);
    } else if (kind == "s") {
      std::vector<std::string> texts = SplitTexts(tail);
      // A missing or non-numeric length becomes 0, for which File::strings takes the longest text
      // plus one.
      const std::size_t length = std::min<std::size_t>(std::strtoul(a.c_str(), nullptr, 10), kMaxStringLength);
      if (!b.empty() && ParseDims(b, dims)) texts.resize(Product(dims));
      else dims.clear();
      file.strings(object, texts, length, dims);
    } else if (kind == "v") {
      file.vlen_strings(object, SplitTexts(tail));
    } else if (kind == "a" && ParseStored(b, stored)) {
      file.attr_numbers(object, name, ParseNumbers(tail), stored);
    } else if ((kind == "t" || kind == "T") && !a.empty()) {
      file.attr_string(object, name, Unescape(tail).substr(0, kMaxStringLength), kind == "T");
    } else if (kind == "l" && !a.empty()) {
      file.soft_link(object, name);
    }
  }
  file.close();
  return true;
}

namespace {

// Reduces a type to its class and size; sign and byte order do not show in the name. Sizes without
// a name of their own fall back to "f64" or "i32".
const char* StoredName(hid_t type) {
  const std::size_t size = H5Tget_size(type);
  if (H5Tget_class(type) == H5T_FLOAT) return size == 4 ? "f32" : "f64";
  if (size == 1) return "u8";
  if (size == 2) return "i16";
  return size == 8 ? "i64" : "i32";
}

// The values of a data set or an attribute: numbers as text, or strings joined by bars.
std::string Values(hid_t type, hid_t space, bool attribute, hid_t object, bool& strings, std::size_t& length) {
  // A null space has 0 elements and a negative count is an error. Both give an empty text, as do
  // more than kMaxValues elements, and leave strings and length as the caller set them.
  const hssize_t count = H5Sget_simple_extent_npoints(space);
  std::string out;
  if (count <= 0 || static_cast<std::size_t>(count) > kMaxValues) return out;
  strings = H5Tget_class(type) == H5T_STRING;
  // Hides the one difference between the two sources: an attribute is read whole, a data set
  // through selections.
  auto read = [&](hid_t memType, void* buffer) {
    return attribute ? H5Aread(object, memType, buffer) : H5Dread(object, memType, H5S_ALL, H5S_ALL, H5P_DEFAULT, buffer);
  };
  if (!strings) {
    std::vector<double> values(count);
    if (read(H5T_NATIVE_DOUBLE, values.data()) < 0) return out;
    for (double v : values) {
      char word[40];
      // 17 significant digits are enough for strtod to give back the same double. A blank goes
      // before each number but the first.
      std::snprintf(word, sizeof word, "%s%.17g", out.empty() ? "" : " ", v);
      out += word;
    }
    return out;
  }
  hid_t memType = H5Tcopy(H5T_C_S1);
  if (H5Tis_variable_str(type) > 0) {
    // Length 0 tells the callers that the strings are of variable length, since a fixed-length
    // type has a positive size.
    length = 0;
    H5Tset_size(memType, H5T_VARIABLE);
    std::vector<char*> texts(count, nullptr);
    if (read(memType, texts.data()) >= 0) {
      for (hssize_t i = 0; i < count; ++i) out.append(i ? "|" : "").append(Escape(texts[i] ? texts[i] : ""));
      // The library allocated the texts during the read, so they go back through its own functions
      // and only after they have been copied into out.
      if (!attribute) H5Dvlen_reclaim(memType, space, H5P_DEFAULT, texts.data());
      else for (char* t : texts) H5free_memory(t);
    }
  } else {
    length = H5Tget_size(type);
    H5Tset_size(memType, length);
    // Each element takes length bytes and may fill them without a terminator, which is why the
    // text is measured with strnlen and not as a C string.
    std::vector<char> buffer(length * count);
    if (read(memType, buffer.data()) >= 0)
      for (hssize_t i = 0; i < count; ++i)
        out.append(i ? "|" : "")
            .append(Escape(std::string(buffer.data() + i * length, strnlen(buffer.data() + i * length, length))));
  }
  H5Tclose(memType);
  return out;
}

struct Dump {
  std::string text;
};

// Called by H5Aiterate2 for each attribute; data carries the collected text and the unescaped path
// of the owner. Returning 0 continues the iteration, so an attribute that cannot be opened is left
// out without ending the dump.
herr_t DumpAttribute(hid_t object, const char* name, const H5A_info_t*, void* data) {
  auto& dump = *static_cast<std::pair<Dump*, std::string>*>(data);
  const hid_t attr = H5Aopen(object, name, H5P_DEFAULT);
  if (attr < 0) return 0;
  const hid_t type = H5Aget_type(attr), space = H5Aget_space(attr);
  bool strings = false;
  std::size_t length = 0;
  const std::string values = Values(type, space, true, attr, strings, length);
  const std::string where = Escape(dump.second, true) + " " + Escape(name, true);
  if (strings) dump.first->text += std::string(length == 0 ? "T " : "t ") + where + " : " + values + "\n";
  else dump.first->text += "a " + where + " " + StoredName(type) + " : " + values + "\n";
  H5Sclose(space);
  H5Tclose(type);
  H5Aclose(attr);
  return 0;
}

// Called by H5Lvisit with names relative to the root and without a leading slash, hence the "/"
// put in front. Like DumpAttribute it returns 0 to keep the visit going.
herr_t DumpLink(hid_t root, const char* name, const H5L_info_t* info, void* data) {
  Dump& dump = *static_cast<Dump*>(data);
  const std::string fullPath = std::string("/") + name;
  const std::string path = Escape(fullPath, true);
  // Soft links are handled before the object is opened, because opening would follow the link: the
  // target would be dumped under a second path, or a dangling link would be lost.
  if (info->type == H5L_TYPE_SOFT) {
    // The extra zero byte keeps the target terminated whatever the library copies.
    std::vector<char> target(info->u.val_size + 1, '\0');
    if (H5Lget_val(root, name, target.data(), target.size(), H5P_DEFAULT) >= 0)
      dump.text += "l " + path + " " + Escape(target.data(), true) + "\n";
    return 0;
  }
  if (info->type != H5L_TYPE_HARD) return 0;
  const hid_t object = H5Oopen(root, name, H5P_DEFAULT);
  if (object < 0) return 0;
  if (H5Iget_type(object) == H5I_GROUP) {
    dump.text += "g " + path + "\n";
  } else if (H5Iget_type(object) == H5I_DATASET) {
    const hid_t type = H5Dget_type(object), space = H5Dget_space(object);
    const int rank = H5Sget_simple_extent_ndims(space);
    // Scalar and null spaces have rank 0 and an error gives a negative rank; these leave the shape
    // empty.
    std::vector<hsize_t> dims(rank > 0 ? rank : 0);
    if (rank > 0) H5Sget_simple_extent_dims(space, dims.data(), nullptr);
    std::string shape;
    for (hsize_t d : dims) shape.append(shape.empty() ? "" : "x").append(std::to_string(d));
    bool strings = false;
    std::size_t length = 0;
    const std::string values = Values(type, space, false, object, strings, length);
    const H5S_class_t spaceClass = H5Sget_simple_extent_type(space);
    // The null space comes first because it has no values to show, only a type; the string and
    // scalar forms are told apart after it.
    if (spaceClass == H5S_NULL) {
      dump.text += "e " + path + " " + StoredName(type) + "\n";
    } else if (strings) {
      if (length == 0) dump.text += "v " + path + " : " + values + "\n";
      else dump.text += "s " + path + " " + std::to_string(length) + " " + shape + " : " + values + "\n";
    } else if (spaceClass == H5S_SCALAR) {
      dump.text += "c " + path + " " + StoredName(type) + " : " + values + "\n";
    } else {
      dump.text += "n " + path + " " + StoredName(type) + " " + shape + " : " + values + "\n";
    }
    H5Sclose(space);
    H5Tclose(type);
  }
  // Attributes follow the line of their object, so that WriteH5Text has created the object by the
  // time it adds them. The path is passed unescaped, as DumpAttribute escapes it.
  std::pair<Dump*, std::string> attrData{&dump, fullPath};
  H5Aiterate2(object, H5_INDEX_NAME, H5_ITER_INC, nullptr, &DumpAttribute, &attrData);
  H5Oclose(object);
  return 0;
}

}  // namespace

// An empty result means that the file could not be opened as HDF5; a file without content still
// gives the magic, which WriteH5Text requires.
std::string DumpH5Text(const std::string& path) {
  H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
  const hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
  if (file < 0) return "";
  Dump dump;
  dump.text = kTextMagic;
  // The visit below reports links and so never the root group itself; its attributes are collected
  // separately here.
  std::pair<Dump*, std::string> rootAttributes{&dump, "/"};
  H5Aiterate2(file, H5_INDEX_NAME, H5_ITER_INC, nullptr, &DumpAttribute, &rootAttributes);
  // Going by name in increasing order makes the text independent of the order in which the links
  // were created.
  H5Lvisit(file, H5_INDEX_NAME, H5_ITER_INC, &DumpLink, &dump);
  H5Fclose(file);
  return dump.text;
}

}  // namespace h5fix
