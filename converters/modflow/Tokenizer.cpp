// The model file tokenizer of ConverterFactory: words, whole lines and fixed-width fields of
// MODFLOW package files, MODFLOW array control records with their arrays, and skipping over
// lines and words of a file read through SkFileReader.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "converters/ConverterFactory.h"
#include "converters/modflow/FortranFormat.h"
#include "converters/InputDamage.h"
#include "converters/ModelPath.h"
#include "converters/modflow/ModflowLimits.h"
#include "converters/ShownText.h"
#include "foundation/CNumber.h"
#include "converters/ModelText.h"
#include "converters/modflow/RecordWords.h"
#include "converters/modflow/WordArray.h"
#include "converters/Reporter.h"
#include "foundation/SkFileReader.h"

namespace {

// The word's text up to its first "(" (a format glued to a number).
String cut_at_parenthesis(const String& word) { return word.SpanExcluding("("); }

// A word of a control record line, quotes removed, and where it ends in the line.
struct RecordWord {
  std::string text;
  std::size_t begin, end;
};

// The words of a control record line as read_word cuts them: blanks, tabs and commas separate
// them outside quotes, and "#" outside quotes begins a comment to the line's end.
std::vector<RecordWord> control_words(std::string_view line) {
  std::vector<RecordWord> words;
  char quote = '\0';
  bool open = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quote == '\0' && c == '#') break;
    const bool separator = quote == '\0' && (c == ' ' || c == '\t' || c == ',' || c == '\f' || c == '\v');
    if (separator) {
      if (open) words.back().end = i;
      open = false;
      continue;
    }
    if (!open) words.push_back(RecordWord{std::string(), i, line.size()});
    open = true;
    if (c == '"' || c == '\'') {
      if (quote == '\0') quote = c;
      else quote = '\0';
      continue;
    }
    words.back().text += c;
  }
  return words;
}

// The items of a fixed-format control record: the locator (0: a constant), the constant or
// multiplier as written (empty when its field is blank) and the format text.
struct FixedRecord {
  int locator = 0;
  std::string constant;
  std::string format;
};

// The record by its columns, as Fortran reads (I10, F10.0, A20, I10): true when the locator
// field holds one whole number (or nothing: 0), the constant field one number or nothing, and the
// format field a format in parentheses or nothing. The print code is not needed.
bool fixed_columns(std::string_view line, FixedRecord& record) {
  auto field = [&](std::size_t from, std::size_t width) {
    std::string_view f = from < line.size() ? line.substr(from, width) : std::string_view();
    const std::size_t a = f.find_first_not_of(" \t");
    if (a == std::string_view::npos) return std::string_view();
    return f.substr(a, f.find_last_not_of(" \t") - a + 1);
  };
  const std::string_view locator = field(0, 10), constant = field(10, 10), format = field(20, 20);
  int unit = 0;
  if (!locator.empty() && (locator.find_first_not_of("+-0123456789") != std::string_view::npos ||
                           oxu::read_integer_word(std::string(locator).c_str(), unit) != oxu::IntegerWord::kWhole))
    return false;
  double number = 0.0;
  if (!constant.empty() && (constant.find_first_of(" \t") != std::string_view::npos ||
                            oxu::read_number_word(std::string(constant).c_str(), number) != oxu::NumberWord::kWhole))
    return false;
  if (!format.empty() && format.front() != '(' && format.front() != '*') return false;
  record.locator = unit;
  record.constant = std::string(constant);
  record.format = format.empty() ? std::string() : std::string(line.substr(20 + line.substr(20).find(format.front())));
  return true;
}

// The record by its words: the locator, then the constant with the format glued to it or as the
// next word. True when the locator is a whole number and the constant a number or nothing.
bool fixed_words(std::string_view line, const std::vector<RecordWord>& words, FixedRecord& record) {
  if (words.empty()) return false;
  int unit = 0;
  if (oxu::read_integer_word(words[0].text.c_str(), unit) != oxu::IntegerWord::kWhole) return false;
  std::string constant, format;
  if (words.size() > 1) {
    const std::size_t paren = words[1].text.find('(');
    constant = words[1].text.substr(0, paren);
    if (paren != std::string::npos) format = std::string(line.substr(words[1].begin + paren));
    else if (words.size() > 2 && words[2].text.front() == '(') format = std::string(line.substr(words[2].begin));
  }
  double number = 0.0;
  if (!constant.empty() && oxu::read_number_word(constant.c_str(), number) != oxu::NumberWord::kWhole) return false;
  record.locator = unit;
  record.constant = constant;
  record.format = format;
  return true;
}

}  // namespace

int ConverterFactory::read_word(FILE* file, String& word, bool whole_line, bool blank_ends_word, bool counted,
                                int count) {
  // A word or line longer than any the model files hold is cut: no file grows it without end.
  const std::size_t longest = whole_line ? oxu::kMaxLineLength : oxu::kMaxWordLength;
  std::string text;
  bool quoted = false;
  bool started = false;
  int characters = 0;
  int result = 0;
  while (file != nullptr) {
    const int c = std::fgetc(file);
    if (c == EOF) {
      result = 0;
      break;
    }
    if (c == '\n') {
      result = 2;
      break;
    }
    if (c == '\r') {
      // CR LF is one line end, as is a lone CR.
      const int next = std::fgetc(file);
      if (next != '\n' && next != EOF) std::ungetc(next, file);
      result = 2;
      break;
    }
    // Only a character that would lengthen the word past the longest cuts it; a separator ends it.
    if (text.size() >= longest &&
        (whole_line || quoted || !(c == ' ' || c == '\t' || c == '\f' || c == '\v' || c == ','))) {
      std::ungetc(c, file);
      result = oxu::kWordCut;
      break;
    }
    if (whole_line) {
      text += static_cast<char>(c);
    } else if (c == '#' && !quoted) {
      // A comment to the line's end. Glued to a word, it ends the word at the line's end; a
      // comment line or one after the last word is passed over.
      String rest;
      if (read_word(file, rest, true, false, false, 0) == oxu::kWordCut) {
        text.clear();
        result = oxu::kWordCut;
        break;
      }
      if (started) {
        result = 2;
        break;
      }
      text.clear();
    } else if (c == '"' || c == '\'') {
      if (quoted) {
        result = 1;
        break;
      }
      quoted = true;
    } else if (c == ' ' || c == '\t' || c == '\f' || c == '\v') {
      // Blanks (tabs too) separate words outside quotes.
      if (quoted) {
        text += static_cast<char>(c);
      } else if (started && blank_ends_word) {
        result = 1;
        break;
      }
    } else if (c == ',') {
      if (!quoted) {
        result = 1;
        break;
      }
      text += ',';
    } else {
      text += static_cast<char>(c);
      started = true;
    }
    ++characters;
    if (counted && characters >= count) {
      result = 1;
      break;
    }
  }
  word = text.c_str();
  return result;
}

void ConverterFactory::parse_data(FILE* file, Sk1DArray<double>& values, double multiplier) {
  parse_data(file, values, multiplier, std::string(), std::string());
}

void ConverterFactory::parse_data(FILE* file, Sk1DArray<double>& values, double multiplier, const std::string& source,
                                  const std::string& array) {
  // Damage is told only when the caller named the file. Values the file does not give (it ends,
  // or holds a word no array holds) read as zeros.
  const oxu::WordArrayTeller teller{source.empty() ? nullptr : &damage_in(source), source, array};
  const long long n = values.size > 0 ? values.size : 0;
  const oxu::WordArrayRead read = oxu::ReadWordArray(file, values.data, n, multiplier, teller.not_a_number());
  std::fill(values.data + read.done, values.data + n, 0.0 * multiplier);
  teller.tell(read, n);
}

void ConverterFactory::parse_record(FILE* file, Sk1DArray<double>& values, const char* array, int row_length) {
  // Messages name the file of the control record and the array it announces.
  const std::string recordFile = stream_name(file);
  const std::string arrayName = array != nullptr ? array : "the array";
  auto told = [&](std::string_view kind, const std::string& what) {
    damage_in(recordFile).add(kind, "MODFLOW : parse_record - [" + recordFile + "] " + arrayName + ": " + what);
  };
  auto zeros = [&](std::string_view kind, const std::string& why) {
    told(kind, why + "; the array reads as zeros");
    for (int i = 0; i < values.size; ++i) values.data[i] = 0.0;
  };

  // The control record is one line, whatever it holds: its items never come from the next one.
  String lineText;
  const int ended = read_word(file, lineText, true, false, false, 0);
  const std::string line = lineText.c_str();
  const std::vector<RecordWord> words = control_words(line);
  const std::string first = words.empty() ? std::string() : words[0].text;
  std::printf("[%s\t", oxu::printable_text(first).c_str());
  if (ended == oxu::kWordCut) {
    // A control record is a short line: one that long is none (a binary file, a device).
    for (String rest; read_word(file, rest, true, false, false, 0) == oxu::kWordCut;) {
    }
    std::printf("]\n");
    zeros("long word",
          "the control record is a line of more than " + std::to_string(oxu::kMaxLineLength) + " characters");
    return;
  }
  if (ended == 0 && line.find_first_not_of(" \t\f\v") == std::string::npos) {
    std::printf("]\n");
    zeros("values cut short", "the file ends where its control record should stand");
    return;
  }
  // The text of the line after word i and the separator that ended it.
  auto rest_after = [&](std::size_t i) {
    const std::size_t at = i < words.size() ? words[i].end + 1 : line.size();
    return at < line.size() ? line.substr(at) : std::string();
  };

  // A multiplier of 0 on an array read from a file means that the values are not scaled.
  auto scale = [](double multiplier) { return multiplier == 0.0 ? 1.0 : multiplier; };
  // The multiplier word, cut at its format: none (0) when the line has none; a word that is not
  // all number is told and read as its leading number.
  auto multiplier_of = [&](const std::string& w) {
    const String m = cut_at_parenthesis(w.c_str());
    double number = 0.0;
    if (m.GetLength() == 0) return number;
    const oxu::NumberWord read = oxu::read_number_word(m.c_str(), number);
    if (read == oxu::NumberWord::kNone)
      told("not a number",
           "the multiplier '" + oxu::shown_word(m.c_str()) + "' is no number; the values are not scaled");
    else if (read == oxu::NumberWord::kTrailing)
      told("not a number", "the multiplier '" + oxu::shown_word(m.c_str()) + "' read as " + oxu::shown_number(number));
    return number;
  };
  // The values by words, or by field under `format` (a format of fields, else words).
  auto read_from = [&](FILE* stream, double multiplier, const std::string& source, const std::string& dataFile,
                       const std::string& format = std::string()) {
    if (stream == nullptr) {
      zeros("not open", source + " is not open");
      return;
    }
    oxu::FortranFormat fields;
    std::string why;
    const oxu::FortranFormat::Kind kind = fields.parse(format, why);
    if (kind == oxu::FortranFormat::Kind::kFields) {
      read_fields(stream, values, fields, scale(multiplier), row_length, dataFile, arrayName);
      return;
    }
    if (kind == oxu::FortranFormat::Kind::kBinary) {
      zeros("binary array", "the values are binary (" + oxu::shown_word(fields.text()) + "), which is not read as text");
      return;
    }
    if (kind == oxu::FortranFormat::Kind::kBad)
      told("format", "the format '" + oxu::shown_word(fields.text()) + "' is no format of numbers (" + why +
                         "); the values read as words");
    parse_data(stream, values, scale(multiplier), dataFile, arrayName);
  };
  // A unit number as the control record gives it: the whole word an integer a name file can
  // open a unit for.
  auto unit_number = [](const std::string& w, int& unit) {
    int n = 0;
    if (oxu::read_integer_word(w.c_str(), n) != oxu::IntegerWord::kWhole || !oxu::UnitNumberAcceptable(n)) return false;
    unit = n;
    return true;
  };
  // A unit for messages: with the file the name file gives it and, when that is not open, why
  // ("unit 40 [m/arrays.dat] (it does not exist)").
  auto unit_source = [&](int unit, FILE* stream) {
    std::string text = "unit " + std::to_string(unit);
    const auto listed = unit_paths.find(unit);
    if (listed == unit_paths.end()) return text;
    text += " [" + listed->second + "]";
    const std::string why = stream == nullptr ? oxu::UnusableCause(listed->second.c_str()) : std::string();
    return why.empty() ? text : text + " (" + why + ")";
  };
  auto word = [&](std::size_t i) { return i < words.size() ? words[i].text : std::string(); };
  // The format of a keyword record: glued to its multiplier (word i), or the text from the word
  // after it ("" when there is none).
  auto format_after = [&](std::size_t i) {
    if (i >= words.size()) return std::string();
    const std::size_t paren = line.find('(', words[i].begin);
    if (paren < words[i].end) return line.substr(paren);
    return i + 1 < words.size() ? line.substr(words[i + 1].begin) : std::string();
  };
  // The array filled with the constant `value` (cut at its format; blank: 0).
  auto constant = [&](const std::string& value, const std::string& rest) {
    std::printf("%d\t", String(value.c_str()).Find("("));
    if (values.size == 0) values.resize(1, values.fill);
    const String text = cut_at_parenthesis(value.c_str());
    std::printf("%s\t", oxu::printable_text(value).c_str());
    std::printf("%s]\n", oxu::printable_text(rest).c_str());
    double number = 0.0;
    if (text.GetLength() > 0 || value.empty()) {
      const oxu::NumberWord read = oxu::read_number_word(text.c_str(), number);
      if (read == oxu::NumberWord::kNone && text.GetLength() > 0) {
        zeros("not a number", "the constant '" + oxu::shown_word(text.c_str()) + "' is no number");
        return;
      }
      if (read == oxu::NumberWord::kTrailing)
        told("not a number",
             "the constant '" + oxu::shown_word(text.c_str()) + "' read as " + oxu::shown_number(number));
    }
    for (int i = 0; i < values.size; ++i) values.data[i] = number;
  };

  if (first == "CONSTANT") {
    constant(word(1), rest_after(1));
    return;
  }
  if (first == "EXTERNAL") {
    int unit = 0;
    if (!unit_number(word(1), unit)) {
      zeros("wrong form", "EXTERNAL names no unit 0 to " + std::to_string(oxu::kMaxUnitNumber) + " ('" +
                              oxu::shown_word(word(1)) + "')");
      return;
    }
    FILE* stream = unit_stream(unit);
    read_from(stream, multiplier_of(word(2)), unit_source(unit, stream), stream_name(stream), format_after(2));
    return;
  }
  if (first == "OPEN/CLOSE") {
    const double multiplier = multiplier_of(word(2));
    const SkFile path = oxu::ResolveModelPath(oxu::DiskFolder(project_file), word(1).c_str());
    std::string why;
    FILE* stream = oxu::OpenModelFile(path, false, &why);
    const std::string pathText = path.DiskPath();
    read_from(stream, multiplier, "file [" + pathText + "]" + (why.empty() ? "" : " (" + why + ")"), pathText,
              format_after(2));
    if (stream != nullptr) std::fclose(stream);
    return;
  }
  if (first == "INTERNAL") {
    std::printf("%s\t%s\n", oxu::printable_text(word(1)).c_str(), oxu::printable_text(rest_after(1)).c_str());
    read_from(file, multiplier_of(word(1)), "the array file", recordFile, format_after(1));
    return;
  }

  // A fixed-format record (locator, constant or multiplier, format, print code): by its columns
  // unless the model is in free format, where its words are tried first. Read neither way, what
  // its words hold is told.
  FixedRecord fixed;
  const bool read = free_format ? fixed_words(line, words, fixed) || fixed_columns(line, fixed)
                                : fixed_columns(line, fixed) || fixed_words(line, words, fixed);
  if (!read) fixed = FixedRecord{0, word(1), std::string()};
  if ((!read && !unit_number(first, fixed.locator)) || !oxu::UnitNumberAcceptable(fixed.locator)) {
    std::printf("%s\t%s\n", oxu::printable_text(word(1)).c_str(), oxu::printable_text(rest_after(1)).c_str());
    zeros("wrong form", "the control record begins with '" + oxu::shown_word(first) +
                            "', not CONSTANT, INTERNAL, EXTERNAL, OPEN/CLOSE or a unit number 0 to " +
                            std::to_string(oxu::kMaxUnitNumber));
    return;
  }
  if (fixed.locator == 0) {
    constant(fixed.constant, fixed.format);
    return;
  }
  std::printf("%s\t%s\n", oxu::printable_text(fixed.constant).c_str(), oxu::printable_text(fixed.format).c_str());
  FILE* stream = unit_stream(fixed.locator);
  read_from(stream, multiplier_of(fixed.constant), unit_source(fixed.locator, stream), stream_name(stream),
            fixed.format);
}

void ConverterFactory::read_fields(FILE* stream, Sk1DArray<double>& values, const oxu::FortranFormat& format,
                                   double multiplier, int row_length, const std::string& source,
                                   const std::string& array) {
  oxu::InputDamage& damage = damage_in(source);
  const int n = values.size;
  const int row = row_length > 0 && row_length < n ? row_length : n;
  for (int at = 0; at < n; at += row) {
    const int count = std::min(row, n - at);
    auto bad = [&](const oxu::FortranFormat::BadField& f) {
      damage.add("not a number", "field '" + oxu::shown_word(f.field) + "' (value " + std::to_string(at + f.value + 1) +
                                     " of the " + std::to_string(n) + " values of " + array + ", column " +
                                     std::to_string(f.column) + " of its line) in [" + source +
                                     "] is no number under " + oxu::shown_word(format.text()) + "; read as 0");
    };
    int done = 0;
    const oxu::FortranFormat::Read read = format.read(stream, values.data + at, count, multiplier, done, bad);
    if (read == oxu::FortranFormat::Read::kLineCut)
      damage.add("long word", "[" + source + "] holds a line of more than " + std::to_string(oxu::kMaxLineLength) +
                                  " characters in the values of " + array + "; read as far as it goes");
    if (read == oxu::FortranFormat::Read::kEnd) {
      damage.add("values cut short", "[" + source + "] ends after " + std::to_string(at + done) + " of the " +
                                         std::to_string(n) + " values of " + array + "; the rest read as zeros");
      std::fill(values.data + at + done, values.data + n, 0.0);
      return;
    }
  }
}

bool ConverterFactory::skip(SkFileReader& reader, int words, int lines) {
  if (words < 0 || lines < 0 || !reader.isOpened() || reader.isEOF()) {
    oxu::Reporter::console().error("MODFLOW : skip - input error\n");
    return false;
  }
  for (int l = 0; l < lines; ++l) {
    if (reader.isEOF()) {
      oxu::Reporter::console().error("MODFLOW : skip - number of offset lines exceeds file length\n");
      return false;
    }
    oxu::read_model_line(reader);
  }
  long long passed = 0;
  for (;;) {
    if (reader.isEOF()) {
      if (passed < words) {
        oxu::Reporter::console().error("MODFLOW : skip - number of words exceeds file length\n");
        return false;
      }
      return true;
    }
    if (passed >= words) return true;
    passed += reader.WordsFound();
    oxu::read_model_line(reader);
  }
}
