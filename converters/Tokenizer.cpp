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

#include "converters/ConverterFactory.h"
#include "converters/InputDamage.h"
#include "converters/ModelPath.h"
#include "converters/ModflowLimits.h"
#include "converters/ShownText.h"
#include "foundation/CNumber.h"
#include "converters/ModelText.h"
#include "converters/RecordWords.h"
#include "converters/Reporter.h"
#include "foundation/SkFileReader.h"

namespace {

// The word's text up to its first "(" (a format glued to a number).
String cut_at_parenthesis(const String& word) { return word.SpanExcluding("("); }

// The repeat count of a free-format value "r*value" (r a whole number from 1 to 999999999 before
// the star), with `text` moved past the star; 1, with `text` unchanged, for any other word.
long repeat_count(const char*& text) {
  long r = 0;
  const char* p = text;
  for (; *p >= '0' && *p <= '9' && p - text < 10; ++p) r = r * 10 + (*p - '0');
  if (p == text || p - text > 9 || *p != '*' || r < 1) return 1;
  text = p + 1;
  return r;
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
  // Damage is told only when the caller named the file.
  oxu::InputDamage* damage = source.empty() ? nullptr : &damage_in(source);
  String word;
  int result = 2;
  for (int i = 0; i < values.size; ++i) {
    result = read_word(file, word, false, true, false, 0);
    if (result == oxu::kWordCut) {
      // No value is that long: the file is no array file (a device, a binary file).
      if (damage != nullptr)
        damage->add("long word", "[" + source + "] holds a word of more than " + std::to_string(oxu::kMaxWordLength) +
                                     " characters at value " + std::to_string(i + 1) + " of the " +
                                     std::to_string(values.size) + " values of " + array +
                                     "; the rest read as zeros");
      for (; i < values.size; ++i) values.data[i] = 0.0 * multiplier;
      return;
    }
    if (word.GetLength() == 0) {
      // An empty word at a line end is no value; at the end of the file every missing value
      // reads as 0.
      if (result == 2) {
        --i;
        continue;
      }
      if (result == 0) {
        if (damage != nullptr)
          damage->add("values cut short", "[" + source + "] ends after " + std::to_string(i) + " of the " +
                                              std::to_string(values.size) + " values of " + array +
                                              "; the rest read as zeros");
        for (; i < values.size; ++i) values.data[i] = 0.0 * multiplier;
        return;
      }
    }
    // A value is its whole word (a D exponent taken as E); an empty word between two commas is a
    // null value and reads as 0. A word that is not all number reads as its leading number (else
    // 0) and is told. "r*value" stands for r copies of the value ("r*" for r null values), as far
    // as the array reaches.
    const char* text = word.c_str();
    const long repeat = repeat_count(text);
    double number = 0.0;
    if (*text != '\0' && oxu::read_number_word(text, number) != oxu::NumberWord::kWhole && damage != nullptr) {
      damage->add("not a number", "value '" + oxu::shown_word(word.c_str()) + "' of " + array + " in [" + source +
                                      "] read as " + oxu::shown_number(number));
    }
    const int copies = static_cast<int>(std::min<long>(repeat, values.size - i));
    std::fill(values.data + i, values.data + i + copies, number * multiplier);
    i += copies - 1;
  }
  // As a Fortran read, the array ends its last line: what stands after its last value (blanks,
  // a comment, more values) is passed over, so the next record is read from the next line.
  if (result == 1) {
    String rest;
    read_word(file, rest, true, false, false, 0);
  }
}

void ConverterFactory::parse_record(FILE* file, Sk1DArray<double>& values, const char* array) {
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

  String word;
  int last = read_word(file, word, false, true, false, 0);
  bool cut = last == oxu::kWordCut;
  std::printf("[%s\t", oxu::printable_text(word.c_str()).c_str());

  // The next word of the control line, or an empty word when the line has ended.
  auto next_word = [&](String& w) {
    if (last == 2 || last == 0) {
      w = "";
      return;
    }
    last = read_word(file, w, false, true, false, 0);
    cut = cut || last == oxu::kWordCut;
  };
  // The rest of the control line.
  auto rest_of_line = [&]() {
    String rest;
    if (last != 2 && last != 0) last = read_word(file, rest, true, false, false, 0);
    cut = cut || last == oxu::kWordCut;
    return rest;
  };
  // A control record is a short line: one that holds a word or line no record can hold is none.
  auto cut_record = [&]() {
    if (!cut) return false;
    zeros("long word", "the control record holds a word of more than " + std::to_string(oxu::kMaxWordLength) +
                           " characters or a line of more than " + std::to_string(oxu::kMaxLineLength));
    return true;
  };
  // A multiplier of 0 on an array read from a file means that the values are not scaled.
  auto scale = [](double multiplier) { return multiplier == 0.0 ? 1.0 : multiplier; };
  // The multiplier word, cut at its format: none (0) when the line has none; a word that is not
  // all number is told and read as its leading number.
  auto multiplier_of = [&](const String& w) {
    const String m = cut_at_parenthesis(w);
    double number = 0.0;
    if (m.GetLength() == 0) return number;
    const oxu::NumberWord read = oxu::read_number_word(m.c_str(), number);
    if (read == oxu::NumberWord::kNone)
      told("not a number", "the multiplier '" + oxu::shown_word(m.c_str()) + "' is no number; the values are not scaled");
    else if (read == oxu::NumberWord::kTrailing)
      told("not a number", "the multiplier '" + oxu::shown_word(m.c_str()) + "' read as " + oxu::shown_number(number));
    return number;
  };
  auto read_from = [&](FILE* stream, double multiplier, const std::string& source, const std::string& dataFile) {
    if (stream == nullptr) {
      zeros("not open", source + " is not open");
      return;
    }
    parse_data(stream, values, scale(multiplier), dataFile, arrayName);
  };
  // A unit number as the control record gives it: the whole word an integer a name file can
  // open a unit for.
  auto unit_number = [](const String& w, int& unit) {
    int n = 0;
    if (oxu::read_integer_word(w.c_str(), n) != oxu::IntegerWord::kWhole || !oxu::UnitNumberAcceptable(n)) return false;
    unit = n;
    return true;
  };

  if (word == "CONSTANT" || word == "0") {
    String value;
    next_word(value);
    std::printf("%d\t", value.Find("("));
    if (values.size == 0) values.resize(1, values.fill);
    const String constant = cut_at_parenthesis(value);
    std::printf("%s\t", oxu::printable_text(value.c_str()).c_str());
    std::printf("%s]\n", oxu::printable_text(rest_of_line().c_str()).c_str());
    if (cut_record()) return;
    // A fixed-format record (locator 0) whose CNSTNT field is blank (the format or the line's
    // end follows the locator) holds 0, as Fortran reads a blank field.
    const bool blankField = word == "0" && constant.GetLength() == 0;
    double number = 0.0;
    if (blankField) {
      for (int i = 0; i < values.size; ++i) values.data[i] = 0.0;
      return;
    }
    const oxu::NumberWord read = oxu::read_number_word(constant.c_str(), number);
    if (read == oxu::NumberWord::kNone) {
      const String shown = constant.GetLength() > 0 ? constant : value;
      zeros("not a number", "the constant '" + oxu::shown_word(shown.c_str()) + "' is no number");
      return;
    }
    if (read == oxu::NumberWord::kTrailing)
      told("not a number", "the constant '" + oxu::shown_word(constant.c_str()) + "' read as " + oxu::shown_number(number));
    for (int i = 0; i < values.size; ++i) values.data[i] = number;
    return;
  }

  if (word == "EXTERNAL") {
    String unitWord, multiplierWord;
    next_word(unitWord);
    next_word(multiplierWord);
    rest_of_line();
    if (cut_record()) return;
    int unit = 0;
    if (!unit_number(unitWord, unit)) {
      zeros("wrong form", "EXTERNAL names no unit 0 to " + std::to_string(oxu::kMaxUnitNumber) + " ('" +
                              oxu::shown_word(unitWord.c_str()) + "')");
      return;
    }
    FILE* stream = unit_stream(unit);
    read_from(stream, multiplier_of(multiplierWord), "unit " + std::to_string(unit), stream_name(stream));
    return;
  }

  if (word == "OPEN/CLOSE") {
    String name, multiplierWord;
    next_word(name);
    next_word(multiplierWord);
    rest_of_line();
    if (cut_record()) return;
    const double multiplier = multiplier_of(multiplierWord);
    const SkFile path = oxu::ResolveModelPath(oxu::DiskFolder(project_file), name.c_str());
    std::string why;
    FILE* stream = oxu::OpenModelFile(path, false, &why);
    const std::string pathText = path.DiskPath();
    read_from(stream, multiplier, "file [" + pathText + "]" + (why.empty() ? "" : " (" + why + ")"), pathText);
    if (stream != nullptr) std::fclose(stream);
    return;
  }

  // A unit number (fixed format: locator, multiplier, format, print code), or the free-format
  // keyword INTERNAL: the values follow in this file.
  String multiplierWord;
  next_word(multiplierWord);
  std::printf("%s\t", oxu::printable_text(multiplierWord.c_str()).c_str());
  std::printf("%s\n", oxu::printable_text(rest_of_line().c_str()).c_str());
  if (cut_record()) return;
  int unit = 0;
  if (word != "INTERNAL" && !unit_number(word, unit)) {
    zeros("wrong form", "the control record begins with '" + oxu::shown_word(word.c_str()) +
                            "', not CONSTANT, INTERNAL, EXTERNAL, OPEN/CLOSE or a unit number 0 to " +
                            std::to_string(oxu::kMaxUnitNumber));
    return;
  }
  const double multiplier = multiplier_of(multiplierWord);
  if (word == "INTERNAL") {
    read_from(file, multiplier, "the array file", recordFile);
    return;
  }
  FILE* stream = unit_stream(unit);
  read_from(stream, multiplier, "unit " + std::to_string(unit), stream_name(stream));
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
