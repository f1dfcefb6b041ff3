// Test helper: sound spellings of model files, as modellers and their tools write them, applied to
// the real models and fixtures of each converter class's road. A spelling respells a model's
// files (and may set the host's locale for the run); its run must convert with nothing told to
// the error hook and write the files the plain model writes, byte for byte, or differ from them
// only as the spelling's own check allows (and print a status line only where the spelling names
// one). A new spelling is one more row of Spellings(); each model lists the spellings it takes,
// and a spelling a model takes must change something of it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "converters/ClassRoads.h"
#include "converters/HookCapture.h"
#include "converters/HostLocale.h"
#include "converters/ModelSteps.h"
#include "converters/TestData.h"
#include "converters/VisualModflowFixture.h"
#include "foundation/TempDir.h"
#include "tools/hdf5/gms_project.h"

namespace spellings {

namespace fs = std::filesystem;

constexpr const char* kWhole = "Project written to OXU file formats.\n";

// A sound model on one road, and which of its text files each kind of spelling may touch.
struct Model {
  const char* name;
  Road road;
  // Writes the model into the folder; its project file.
  std::function<std::string(const TempDir&)> write;
  std::vector<std::string> texts;        // the text files the road reads
  std::string nameFile;                  // its name file ("" : none)
  std::vector<std::string> fixedFormat;  // files whose array control records are fixed-format
  std::vector<std::string> commented;    // files whose form takes "#" comments after values
  // Takes the budget records of every other step (the 2nd, the 4th ...) out of the model's
  // budget file, as output control that saves the budget at fewer steps than the heads leaves
  // it; null: the model has no budget.
  std::function<void(const fs::path&)> thinBudget = nullptr;
  // The spellings (their names) that are spellings of this model's files: each changes
  // something of them. A spelling left out changes nothing of them (line ends they have
  // already, a form they do not take, a file they do not have).
  std::vector<std::string> takes = {};
  // The files whose INTERNAL arrays (each of `cells` values in rows of `ncol`) the array spellings
  // respell, and the units the name file opens them on.
  std::vector<std::string> arrayFiles = {};
  std::vector<int> arrayUnits = {};
  int cells = 0, ncol = 0;
};

inline const std::vector<Model>& Models() {
  static const std::vector<Model> models = {
      {"Modflow96",
       kGeneric,
       [](const TempDir& dir) {
         CopyModel("mf96-mt3d-p07/", dir);
         return dir / "p7mf.nam";
       },
       {"p7mf.nam", "p7.bas", "p7.bcf"},
       "p7mf.nam",
       {"p7.bas", "p7.bcf"},
       {},
       nullptr,
       {"BlanksAtLineEnds", "BlanksAtLineEndsCrLf", "LfLineEnds", "TabsBetweenValues", "BlankFixedFormatFields",
        "DExponents", "LowerCaseFileTypes", "DecimalCommaLocale", "EnGbLocale"}},
      // Arrays in Fortran fixed format: fields that touch, row labels passed over by X; its
      // files have CR LF line ends, and a D exponent would move a value into its row's label.
      {"Modflow96Fixed",
       kGeneric,
       [](const TempDir& dir) {
         CopyModel("mf96-mt3d-p10/", dir);
         return dir / "p10mf.nam";
       },
       {"p10mf.nam", "p10.bas", "p10.bcf"},
       "p10mf.nam",
       {"p10.bas", "p10.bcf"},
       {},
       nullptr,
       {"BlanksAtLineEnds", "BlanksAtLineEndsCrLf", "LfLineEnds", "TabsBetweenValues", "BlankFixedFormatFields",
        "LowerCaseFileTypes", "DecimalCommaLocale", "EnGbLocale"}},
      {"Modflow2000",
       kMf2000,
       [](const TempDir& dir) {
         CopyModel("mf2k-mt3d-zeroth/", dir);
         return dir / "z0mf2k.nam";
       },
       {"z0mf2k.nam", "zeroth.dis", "zeroth.ba6"},
       "z0mf2k.nam",
       {},
       {"zeroth.dis", "zeroth.ba6"},
       nullptr,
       {"BlanksAtLineEnds", "BlanksAtLineEndsCrLf", "LfLineEnds", "TabsBetweenValues", "CommentsAfterValues",
        "DExponents", "LowerCaseFileTypes", "DecimalCommaLocale", "EnGbLocale", "ArraysUnderLabelledFields",
        "ArraysInOpenCloseFiles", "ArraysOnExternalUnits", "ArraysInFixedRecords", "ArraysInDataFiles"},
       {"zeroth.ba6"},
       {1},
       101,
       101},
      {"Modflow2000Budget",
       kMf2000,
       [](const TempDir& dir) {
         // Without its stream leakage, which has no place in the converted files.
         return Test1tr(dir, [](std::string& cbc, const BudgetBytes& b) {
           cbc = b.kept([&](std::size_t r, std::size_t) { return b.records[r].label != "STREAM LEAKAGE"; });
         });
       },
       {"test1tr.nam", "test1tr.dis", "test1tr.ba6"},
       "test1tr.nam",
       {},
       {"test1tr.dis", "test1tr.ba6"},
       [](const fs::path& dir) {
         const BudgetBytes b((dir / "test1tr.cbc").string());
         ASSERT_GE(StepsOf(b).size(), 2u);
         WriteBytes(dir / "test1tr.cbc", b.kept([](std::size_t, std::size_t step) { return step % 2 == 0; }));
       },
       {"BlanksAtLineEnds", "BlanksAtLineEndsCrLf", "CrLf", "LfLineEnds", "TabsBetweenValues", "CommentsAfterValues",
        "DExponents", "LowerCaseFileTypes", "DecimalCommaLocale", "EnGbLocale", "BudgetsAtEveryOtherStep",
        "ArraysUnderLabelledFields", "ArraysInOpenCloseFiles", "ArraysOnExternalUnits", "ArraysInFixedRecords", "ArraysInDataFiles"},
       {"test1tr.dis", "test1tr.ba6"},
       {8, 75},
       150,
       10},
      {"GmsSuperfile",
       kGms,
       [](const TempDir& dir) {
         h5fix::GmsProject p;
         p.folder = dir.path();
         p.text_arrays = true;
         h5fix::WriteGmsProject(p);
         return dir / "site.mfs";
       },
       {"site.mfs", "site.mfn", "site.dis", "site.ba6"},
       "site.mfn",
       {},
       {},
       [](const fs::path& dir) {
         // Its budget: the four records of step 1, then the same four of step 2.
         const std::string budget = ReadBytes(dir / "site.ccf");
         WriteBytes(dir / "site.ccf", budget.substr(0, budget.size() / 2));
       },
       {"BlanksAtLineEnds", "BlanksAtLineEndsCrLf", "CrLf", "TabsBetweenValues", "LowerCaseFileTypes",
        "DecimalCommaLocale", "EnGbLocale", "BudgetsAtEveryOtherStep"}},
      {"VisualModflow",
       kVmf,
       [](const TempDir& dir) {
         vmfix::VmfModel m;
         m.species = {1};
         return m.write(dir);
       },
       {"Model.vmg", "Model.vmf"},
       "",
       {},
       {},
       [](const fs::path& dir) {
         // Its flow-transport link file: step 1's records, then step 2's, the last its one
         // right-face flow record.
         const std::string flows = ReadBytes(dir / "Model.flo");
         constexpr std::size_t kLast = 5 * 4 + 16 + 4 * vmfix::kPlane * vmfix::kLays;
         ASSERT_GT(flows.size(), kLast);
         WriteBytes(dir / "Model.flo", flows.substr(0, flows.size() - kLast));
       },
       {"BlanksAtLineEnds", "BlanksAtLineEndsCrLf", "CrLf", "TabsBetweenValues", "DecimalCommaLocale", "EnGbLocale",
        "BudgetsAtEveryOtherStep"}},
  };
  return models;
}

// What a run of a converter class left: what the error hook was told, what it printed, and the
// converted files below the model's folder by relative path.
struct RoadRun {
  std::vector<std::string> errors;
  std::string out;
  std::map<std::string, std::string> files;
};

// Runs the road's converter class over `project` with the eleven output flags (null: every
// output but the material).
inline RoadRun Convert(Road road, const std::string& project, const fs::path& folder, int* flags = nullptr) {
  RoadRun run;
  HookCapture hooks;
  //            elev geo  headN ccf top  bot  mat  por  headC flow mt3d
  int every[] = {1, 1, 1, 1, 1, 1, 0, 1, 1, 1, Mt3dAsked(project, road == kGeneric || road == kMf2000)};
  run.out = RunClassRoad(road, project, flags != nullptr ? flags : every);
  run.errors = HookCapture::errors();
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(folder, ec)) {
    const fs::path name = e.path().lexically_relative(folder);
    if (e.is_regular_file() && name.has_parent_path()) run.files[name.string()] = ReadBytes(e.path());
  }
  return run;
}

// ---- respelling the text of a file -------------------------------------------------------------

// Each line of the text (its end, LF or CR LF, kept) through `change`.
inline std::string EachLine(const std::string& text, const std::function<std::string(const std::string&)>& change) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    const bool ended = end != std::string::npos;
    if (!ended) end = text.size();
    std::size_t body = end;
    if (ended && body > at && text[body - 1] == '\r') --body;
    out += change(text.substr(at, body - at));
    out += text.substr(body, (ended ? end + 1 : end) - body);
    at = ended ? end + 1 : end;
  }
  return out;
}

// Respells the model's files among `names` with `change` (the text of a file to its new text);
// true when some file changed.
inline bool Respell(const fs::path& dir, const std::vector<std::string>& names,
                    const std::function<std::string(const std::string&)>& change) {
  bool changed = false;
  for (const std::string& name : names) {
    const std::string before = ReadBytes(dir / name);
    const std::string after = change(before);
    changed = changed || after != before;
    WriteBytes(dir / name, after);
  }
  return changed;
}

// A blank at the end of every line.
inline std::string BlankAtLineEnds(const std::string& text) {
  return EachLine(text, [](const std::string& line) { return line + " "; });
}

// CR LF line ends.
inline std::string CrLf(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

// LF line ends.
inline std::string LfLineEnds(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] != '\r' || i + 1 >= text.size() || text[i + 1] != '\n') out += text[i];
  return out;
}

// The blank before each value a tab (so fixed-width fields keep their widths); quoted texts kept.
inline std::string TabsBetweenValues(const std::string& text) {
  std::string out = text;
  char quote = '\0';
  for (std::size_t i = 0; i + 1 < out.size(); ++i) {
    if (out[i] == '"' || out[i] == '\'') quote = quote == '\0' ? out[i] : (quote == out[i] ? '\0' : quote);
    const unsigned char next = static_cast<unsigned char>(out[i + 1]);
    if (quote == '\0' && out[i] == ' ' && next != ' ' && next != '\r' && next != '\n' && next != '\t') out[i] = '\t';
  }
  return out;
}

// A fixed-format control record's constant field blank where it holds 0 (locator 0) and its
// multiplier field blank where it holds 1 before its format (an array read from a unit, not
// scaled either way).
inline std::string BlankFixedFields(const std::string& text) {
  return EachLine(text, [](const std::string& line) {
    auto digit = [&](std::size_t i) { return i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])); };
    std::size_t i = line.find_first_not_of(' ');
    if (i == std::string::npos) return line;
    const std::size_t locator = i;
    if (line[i] == '-') ++i;
    if (!digit(i)) return line;
    while (digit(i)) ++i;
    const bool locator0 = line.compare(locator, i - locator, "0") == 0;
    const std::size_t field = line.find_first_not_of(' ', i);
    if (field == i || field == std::string::npos) return line;
    std::size_t end = line.find_first_not_of("-+0123456789.EeDd", field);
    if (end == std::string::npos) end = line.size();
    // Blanked, the field must leave the format (or the line's end) next, as a reader of words sees it.
    const std::size_t next = line.find_first_not_of(' ', end);
    const bool format = next != std::string::npos && line[next] == '(';
    if (end == field || (next != std::string::npos && !format)) return line;
    const double value = std::strtod(line.substr(field, end - field).c_str(), nullptr);
    if (!((locator0 && value == 0.0) || (!locator0 && (value == 1.0 || value == 0.0) && format))) return line;
    std::string out = line;
    out.replace(field, end - field, end - field, ' ');
    return out;
  });
}

// A "#" comment after the last word of every line that holds one: glued to it on every other
// line, after a blank on the rest.
inline std::string CommentsAfterValues(const std::string& text) {
  int n = 0;
  return EachLine(text, [&n](const std::string& line) {
    if (line.find_first_not_of(" \t") == std::string::npos || line.find('#') != std::string::npos) return line;
    const std::size_t last = line.find_last_not_of(" \t");
    return line.substr(0, last + 1) + (++n % 2 == 0 ? "# note, 1 2" : " # note 3") + line.substr(last + 1);
  });
}

// Exponents written with D in place of E ("1.6E-01" as "1.6D-01"), and reals written without one
// given "D0" where three blanks before them make room for it ("   10." as " 10.D0", so fixed
// fields keep their widths and a blank between them); formats in parentheses and quoted texts
// kept.
inline std::string DExponents(const std::string& text) {
  auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
  auto separator = [](char c) { return c == ' ' || c == '\t' || c == ',' || c == '\r' || c == '\n'; };
  std::string out;
  int depth = 0;
  char quote = '\0';
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (quote != '\0' || c == '"' || c == '\'' || c == '(' || c == ')' || depth > 0 || separator(c)) {
      if (c == '"' || c == '\'') quote = quote == '\0' ? c : (quote == c ? '\0' : quote);
      if (quote == '\0') depth += c == '(' ? 1 : c == ')' ? -1 : 0;
      out += c;
      ++i;
      continue;
    }
    // A word: up to a separator or a format.
    std::size_t end = i;
    while (end < text.size() && !separator(text[end]) && text[end] != '(' && text[end] != '"' && text[end] != '\'')
      ++end;
    std::string word = text.substr(i, end - i);
    std::size_t p = word[0] == '-' || word[0] == '+' ? 1 : 0;
    std::size_t digits = 0;
    bool point = false;
    for (; p < word.size() && (digit(word[p]) || (word[p] == '.' && !point)); ++p) {
      digits += digit(word[p]);
      point = point || word[p] == '.';
    }
    if (digits > 0 && p < word.size() && (word[p] == 'E' || word[p] == 'e') && p + 1 < word.size()) {
      word[p] = word[p] == 'E' ? 'D' : 'd';
    } else if (digits > 0 && point && p == word.size() && out.size() >= 3 &&
               out.compare(out.size() - 3, 3, "   ") == 0) {
      out.resize(out.size() - 2);
      word += "D0";
    }
    out += word;
    i = end;
  }
  return out;
}

// The file types of a name file (each line's first word) in lower case.
inline std::string LowerCaseFileTypes(const std::string& text) {
  return EachLine(text, [](const std::string& line) {
    const std::size_t begin = line.find_first_not_of(" \t");
    if (begin == std::string::npos || line[begin] == '#') return line;
    std::string out = line;
    for (std::size_t i = begin; i < out.size() && out[i] != ' ' && out[i] != '\t'; ++i)
      out[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(out[i])));
    return out;
  });
}

// ---- arrays respelled under formats ------------------------------------------------------------

// An INTERNAL array of a model file: its multiplier word and its values as the file writes them.
struct ArrayWords {
  std::string multiplier;
  std::vector<std::string> words;
  bool integer = true;  // every value a whole number without point or exponent
};

// Each INTERNAL array of `text` (its control record and the lines of its `cells` values) replaced
// by what `spell` writes for it (lines, each ended by "\n"; the file's line ends kept). `index`
// counts the arrays over every file respelled.
inline std::string EachInternalArray(const std::string& text, int cells, int& index,
                                     const std::function<std::string(const ArrayWords&, int index)>& spell) {
  const bool crlf = text.find("\r\n") != std::string::npos;
  std::vector<std::string> lines;
  EachLine(text, [&](const std::string& line) {
    lines.push_back(line);
    return line;
  });
  auto words_of = [](const std::string& line) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while ((at = line.find_first_not_of(" \t,", at)) != std::string::npos) {
      const std::size_t end = std::min(line.find_first_of(" \t,", at), line.size());
      words.push_back(line.substr(at, end - at));
      at = end;
    }
    return words;
  };
  std::string out;
  for (std::size_t l = 0; l < lines.size(); ++l) {
    const std::vector<std::string> control = words_of(lines[l]);
    if (control.empty() || control[0] != "INTERNAL") {
      out += lines[l] + (crlf ? "\r\n" : "\n");
      continue;
    }
    ArrayWords array;
    array.multiplier = control.size() > 1 ? control[1].substr(0, control[1].find('(')) : "1.0";
    while (static_cast<int>(array.words.size()) < cells && ++l < lines.size())
      for (const std::string& w : words_of(lines[l])) array.words.push_back(w);
    for (const std::string& w : array.words)
      array.integer = array.integer && w.find_first_not_of("+-0123456789") == std::string::npos;
    std::string spelled = spell(array, index++);
    if (crlf) spelled = CrLf(spelled);
    out += spelled;
  }
  return out;
}

// A value word moved one place to the left of its point ("1092.9" as "10929.", "-1" as "-10"),
// read back under a scale factor of 1P; a word with an exponent is kept (the factor leaves it).
inline std::string ScaledUp(const std::string& word) {
  if (word.find_first_of("EeDd") != std::string::npos) return word;
  const std::size_t point = word.find('.');
  if (point == std::string::npos) return word + "0";
  std::string out = word;
  if (point + 1 < out.size()) std::swap(out[point], out[point + 1]);
  else out.insert(point, "0");
  return out;
}

// A value word without its point where it has at most `d` decimals ("1092.9" as "109290" for
// d = 2), read back under F<w>.<d>; any other word kept.
inline std::string WithoutPoint(const std::string& word, int d) {
  const std::size_t point = word.find('.');
  if (word.find_first_of("EeDd") != std::string::npos) return word;
  if (point == std::string::npos) return word + std::string(d, '0');
  const std::string decimals = word.substr(point + 1);
  if (static_cast<int>(decimals.size()) > d) return word;
  return word.substr(0, point) + decimals + std::string(d - decimals.size(), '0');
}

// The values in records of `per` fields of width `width` (right-aligned), each row of `ncol`
// values from a new record, each record after `label(row)` when given.
inline std::string FieldRecords(const std::vector<std::string>& words, int ncol, int per, std::size_t width,
                                const std::function<std::string(int row)>& label = nullptr) {
  std::string out;
  for (std::size_t at = 0; at < words.size(); at += static_cast<std::size_t>(ncol)) {
    const std::size_t end = std::min(words.size(), at + static_cast<std::size_t>(ncol));
    for (std::size_t r = at; r < end; r += static_cast<std::size_t>(per)) {
      if (label) out += label(static_cast<int>(at / static_cast<std::size_t>(ncol)) + 1);
      for (std::size_t i = r; i < std::min(end, r + static_cast<std::size_t>(per)); ++i)
        out += std::string(width > words[i].size() ? width - words[i].size() : 0, ' ') + words[i];
      out += "\n";
    }
  }
  return out;
}

inline std::size_t Widest(const std::vector<std::string>& words) {
  std::size_t w = 1;
  for (const std::string& word : words) w = std::max(w, word.size());
  return w;
}

// Where an array stands: the folder (where a spelling may write files of its own), the model,
// the unit of its file and its number among the arrays respelled.
struct ArrayPlace {
  const fs::path& dir;
  const Model& model;
  int unit;
  int index;
};

// Respells the model's INTERNAL arrays with `spell` (its text for an array).
inline std::function<bool(const fs::path&, const Model&)> Arrays(std::string (*spell)(const ArrayPlace&,
                                                                                      const ArrayWords&)) {
  return [spell](const fs::path& dir, const Model& m) {
    int index = 0;
    for (std::size_t f = 0; f < m.arrayFiles.size(); ++f)
      Respell(dir, {m.arrayFiles[f]}, [&](const std::string& text) {
        return EachInternalArray(text, m.cells, index, [&](const ArrayWords& a, int k) {
          return spell(ArrayPlace{dir, m, m.arrayUnits[f], k}, a);
        });
      });
    return index > 0;
  };
}

// Rows behind a label passed over by T or X, seven fields to a record and the format used again
// on the next, fields that touch (a negative value's sign against its neighbour).
inline std::string LabelledFields(const ArrayPlace& at, const ArrayWords& a) {
  const std::size_t w = Widest(a.words);
  const std::string format = a.integer ? "(T8,7I" + std::to_string(w) + ")" : "(7X,7F" + std::to_string(w) + ".0)";
  char label[16];
  return "INTERNAL " + a.multiplier + " " + format + " -1\n" +
         FieldRecords(a.words, at.model.ncol, 7, w, [&](int row) {
           std::snprintf(label, sizeof label, "ROW%03d ", row % 1000);
           return std::string(label);
         });
}

// Each row one record in a file of its own, the format stopping at ':' before its '/'; reals
// written without their points under F<w>.2.
inline std::string OpenCloseFields(const ArrayPlace& at, const ArrayWords& a) {
  std::vector<std::string> words = a.words;
  if (!a.integer)
    for (std::string& w : words) w = WithoutPoint(w, 2);
  const std::size_t w = Widest(words) + 1;
  const std::string file = "array" + std::to_string(at.index + 1) + ".txt";
  WriteBytes(at.dir / file, FieldRecords(words, at.model.ncol, at.model.ncol, w));
  return "OPEN/CLOSE " + file + " " + a.multiplier + " (" + std::to_string(at.model.ncol) + (a.integer ? "I" : "F") +
         std::to_string(w) + (a.integer ? "" : ".2") + ":/) -1\n";
}

// On the unit of the array's own file (the values follow the record), ten fields to a record;
// reals moved a place to the left of their points under 1P.
inline std::string ExternalFields(const ArrayPlace& at, const ArrayWords& a) {
  std::vector<std::string> words = a.words;
  if (!a.integer)
    for (std::string& w : words) w = ScaledUp(w);
  const std::size_t w = Widest(words) + 1;
  return "EXTERNAL " + std::to_string(at.unit) + " " + a.multiplier + " (" +
         (a.integer ? "10I" + std::to_string(w) : "1P10F" + std::to_string(w) + ".0") + ") -1\n" +
         FieldRecords(words, at.model.ncol, 10, w);
}

// Every array in one formatted file of its own that the name file opens as DATA on unit 61, read
// one after another as the run reads them: by words and under a format of fields in turn.
inline std::string DataFileFields(const ArrayPlace& at, const ArrayWords& a) {
  const std::size_t w = Widest(a.words) + 1;
  const bool words = at.index % 2 == 0;
  const std::string format =
      words ? "(FREE)" : "(" + std::to_string(at.model.ncol) + (a.integer ? "I" : "F") + std::to_string(w) +
                             (a.integer ? "" : ".0") + ")";
  const fs::path file = at.dir / "arrays.dat";
  WriteBytes(file, (at.index == 0 ? std::string() : ReadBytes(file)) +
                       FieldRecords(a.words, at.model.ncol, at.model.ncol, w));
  return "EXTERNAL 61 " + a.multiplier + " " + format + " -1\n";
}

// A fixed-format record (locator, multiplier, format, print code by their columns, or by words
// where the multiplier takes more than its ten) on the unit of the array's own file; blanks after
// a field's first digit read as zeros.
inline std::string FixedRecordFields(const ArrayPlace& at, const ArrayWords& a) {
  const std::size_t w = Widest(a.words);
  const std::string format =
      "(BZ,8" + std::string(a.integer ? "I" : "F") + std::to_string(w) + (a.integer ? "" : ".0") + ")";
  char record[128];
  if (a.multiplier.size() <= 10)
    std::snprintf(record, sizeof record, "%10d%10s %-19s%10d\n", at.unit, a.multiplier.c_str(), format.c_str(), -1);
  else
    std::snprintf(record, sizeof record, "%d %s %s -1\n", at.unit, a.multiplier.c_str(), format.c_str());
  return record + FieldRecords(a.words, at.model.ncol, 8, w);
}

// ---- the spellings ------------------------------------------------------------------------------

// A sound spelling: how it respells a model in its folder, and what its run may differ in.
struct Spelling {
  const char* name;
  // Respells the model's files in the folder; false when the model has nothing to respell so.
  std::function<bool(const fs::path&, const Model&)> respell;
  // Checks the run against the plain model's; null: the same files, byte for byte.
  std::function<void(const RoadRun& plain, const RoadRun& run)> expect = nullptr;
  // The host's locale during the run: none (the C locale), or one set up for it (a reason in its
  // `missing` skips the row where the system has none).
  std::function<std::unique_ptr<HostLocale>()> locale = nullptr;
  // A status line the run prints once and the plain model's never (null: none).
  const char* says = nullptr;
};

// Respells the files of one kind (`files` of the model) with a text change.
inline std::function<bool(const fs::path&, const Model&)> Texts(std::vector<std::string> Model::*files,
                                                                std::string (*change)(const std::string&)) {
  return [files, change](const fs::path& dir, const Model& m) { return Respell(dir, m.*files, change); };
}
inline std::function<bool(const fs::path&, const Model&)> NameFile(std::string (*change)(const std::string&)) {
  return [change](const fs::path& dir, const Model& m) {
    return !m.nameFile.empty() && Respell(dir, {m.nameFile}, change);
  };
}
inline bool Unchanged(const fs::path&, const Model&) { return true; }

// The text with each date and time as "<yyyy-mm-dd hh:mm:ss>", read day first ("31/12/1899
// 13:05:00") or month first ("12/31/1899 1:05:00 PM"); only a date with a four-digit year is one.
inline std::string CanonicalDates(const std::string& text, bool dayFirst) {
  auto digit = [&](std::size_t i) { return i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); };
  // The number of 1 to `most` digits at `i` (advancing `i`), or -1 where there are not so many.
  auto number = [&](std::size_t& i, std::size_t least, std::size_t most) {
    std::size_t n = 0;
    while (digit(i + n)) ++n;
    if (n < least || n > most) return -1;
    const int v = std::stoi(text.substr(i, n));
    i += n;
    return v;
  };
  auto at = [&](std::size_t i, char c) { return i < text.size() && text[i] == c; };
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t p = i;
    const int a = i > 0 && digit(i - 1) ? -1 : number(p, 1, 2);
    const char sep = a >= 0 && p < text.size() ? text[p] : '\0';
    int b = -1, year = -1;
    if (sep == '/' || sep == '.' || sep == '-') b = number(++p, 1, 2);
    if (b >= 0 && at(p, sep)) year = number(++p, 4, 4);
    if (year < 0 || digit(p)) {
      out += text[i++];
      continue;
    }
    int hour = 0, minute = 0, second = 0;
    std::size_t q = p;
    if (at(q, ' ') && (hour = number(++q, 1, 2)) >= 0 && at(q, ':') && (minute = number(++q, 2, 2)) >= 0 &&
        at(q, ':') && (second = number(++q, 2, 2)) >= 0) {
      if (text.compare(q, 3, " AM") == 0 || text.compare(q, 3, " PM") == 0) {
        hour = hour % 12 + (text[q + 1] == 'P' ? 12 : 0);
        q += 3;
      }
      p = q;
    } else {
      hour = minute = second = 0;
    }
    auto two = [](int v) { return (v < 10 ? "0" : "") + std::to_string(v); };
    out += "<" + std::to_string(year) + "-" + two(dayFirst ? b : a) + "-" + two(dayFirst ? a : b) + " " + two(hour) +
           ":" + two(minute) + ":" + two(second) + ">";
    i = p;
  }
  return out;
}

// The same files but for the step dates of the time-control files and the flow-data file, which
// the plain model (under the C locale) writes month first and the run under en_GB day first, each
// with its four-digit year.
inline void SameButEnGbDates(const RoadRun& plain, const RoadRun& run) {
  EXPECT_EQ(run.files.size(), plain.files.size());
  bool dated = false;
  for (const auto& [name, bytes] : plain.files) {
    const auto got = run.files.find(name);
    ASSERT_NE(got, run.files.end()) << name;
    const std::string want = CanonicalDates(bytes, false), have = CanonicalDates(got->second, true);
    dated = dated || want != bytes;
    if (have == want) continue;
    const std::size_t at = std::mismatch(want.begin(), want.end(), have.begin(), have.end()).first - want.begin();
    const std::size_t line = want.rfind('\n', at) == std::string::npos ? 0 : want.rfind('\n', at) + 1;
    ADD_FAILURE() << name << ": more than its dates differ, or a date lost its order or its century; at\n  "
                  << want.substr(line, 80) << "\nthe run wrote\n  " << have.substr(line, 80);
  }
  EXPECT_TRUE(dated) << "the plain model's files hold no date to compare";
}

// The steps the time-control file of the MODFLOW results lists, as the run's file names.
inline std::vector<std::string> ListedSteps(const RoadRun& run) {
  std::vector<std::string> steps;
  for (const auto& [name, bytes] : run.files) {
    if (name.rfind("modflow/", 0) != 0 || fs::path(name).extension() != ".tcf") continue;
    EachLine(bytes, [&](const std::string& line) {
      const auto a = line.find(", "), b = line.rfind(", ");
      if (a != std::string::npos && b > a) steps.push_back("modflow/" + line.substr(a + 2, b - a - 2));
      return line;
    });
  }
  return steps;
}

// The same files as the plain model's but for what the model's budget of every other step (the
// 2nd, the 4th ...) gave: those steps' flow sections in the flow-data file hold no rows and their
// step files face flows of 0 (the plain model having some flow there to leave out); every other
// byte as the plain model's, never another step's values.
inline void ThinnedBudgetFlows(const RoadRun& plain, const RoadRun& run) {
  EXPECT_EQ(run.files.size(), plain.files.size());
  const std::vector<std::string> steps = ListedSteps(plain);
  ASSERT_GE(steps.size(), 2u);
  std::vector<bool> flowed(steps.size(), false);
  std::map<std::string, std::string> expected = plain.files;
  // The flow-data file without the rows of the steps without budget.
  std::string& flows = expected["modflow/flow_data.dwr"];
  ASSERT_FALSE(flows.empty());
  std::string kept;
  EachFlowLine(flows, [&](const std::string& line, int step, bool row) {
    const bool without = step >= 0 && step % 2 == 1;
    if (without && row) flowed[static_cast<std::size_t>(step)] = true;
    if (!without || !row) kept += line;
  });
  flows = kept;
  // The step files of those steps with face flows (the 2nd to 4th values of a cell) of 0.
  for (std::size_t n = 1; n < steps.size(); n += 2) {
    ASSERT_EQ(expected.count(steps[n]), 1u) << steps[n];
    bool cells = false;
    expected[steps[n]] = EachLine(expected[steps[n]], [&](const std::string& line) {
      if (line == "CELL_DATA_START") cells = true;
      if (!cells || line == "CELL_DATA_START") return line;
      std::string out;
      std::size_t at = 0;
      for (int w = 0; at < line.size(); ++w) {
        const std::size_t begin = std::min(line.find_first_not_of(" \t", at), line.size());
        const std::size_t end = std::min(line.find_first_of(" \t", begin), line.size());
        const std::string word = line.substr(begin, end - begin);
        const bool face = w >= 1 && w <= 3 && !word.empty();
        flowed[n] = flowed[n] || (face && std::strtod(word.c_str(), nullptr) != 0.0);
        out += line.substr(at, begin - at) + (face ? "0.000000" : word);
        at = end;
      }
      return out;
    });
  }
  for (std::size_t n = 1; n < steps.size(); n += 2)
    EXPECT_TRUE(flowed[n]) << steps[n] << ": the plain model has no flows here to leave out";
  for (const auto& [name, bytes] : expected) {
    const auto got = run.files.find(name);
    ASSERT_NE(got, run.files.end()) << name;
    if (got->second == bytes) continue;
    const std::size_t at =
        std::mismatch(bytes.begin(), bytes.end(), got->second.begin(), got->second.end()).first - bytes.begin();
    const std::size_t line = bytes.rfind('\n', at) == std::string::npos ? 0 : bytes.rfind('\n', at) + 1;
    ADD_FAILURE() << name << " differs from the plain model's beyond the flows of the steps without budget; at\n  "
                  << bytes.substr(line, 80) << "\nthe run wrote\n  " << got->second.substr(line, 80);
  }
}

inline const std::vector<Spelling>& Spellings() {
  static const std::vector<Spelling> spellings = {
      {"BlanksAtLineEnds", Texts(&Model::texts, BlankAtLineEnds)},
      {"BlanksAtLineEndsCrLf",
       [](const fs::path& dir, const Model& m) {
         return Respell(dir, m.texts, [](const std::string& t) { return CrLf(BlankAtLineEnds(t)); });
       }},
      {"CrLf", Texts(&Model::texts, CrLf)},
      {"LfLineEnds", Texts(&Model::texts, LfLineEnds)},
      {"TabsBetweenValues", Texts(&Model::texts, TabsBetweenValues)},
      {"BlankFixedFormatFields", Texts(&Model::fixedFormat, BlankFixedFields)},
      {"CommentsAfterValues", Texts(&Model::commented, CommentsAfterValues)},
      {"DExponents", Texts(&Model::texts, DExponents)},
      {"LowerCaseFileTypes", NameFile(LowerCaseFileTypes)},
      {"DecimalCommaLocale", Unchanged, nullptr, CommaLocale},
      {"EnGbLocale", Unchanged, SameButEnGbDates,
       [] {
         return std::make_unique<HostLocale>("en_GB.UTF-8", HostLocale::Use{false, true});
       }},
      {"BudgetsAtEveryOtherStep",
       [](const fs::path& dir, const Model& m) {
         if (m.thinBudget) m.thinBudget(dir);
         return m.thinBudget != nullptr;
       },
       ThinnedBudgetFlows, nullptr, " holds no flows of "},
      {"ArraysUnderLabelledFields", Arrays(LabelledFields)},
      {"ArraysInOpenCloseFiles", Arrays(OpenCloseFields)},
      {"ArraysOnExternalUnits", Arrays(ExternalFields)},
      {"ArraysInFixedRecords", Arrays(FixedRecordFields)},
      {"ArraysInDataFiles",
       [](const fs::path& dir, const Model& m) {
         if (!Arrays(DataFileFields)(dir, m)) return false;
         WriteBytes(dir / m.nameFile, ReadBytes(dir / m.nameFile) + "DATA 61 arrays.dat\n");
         return true;
       }},
  };
  return spellings;
}

}  // namespace spellings
