// Test helper: sound spellings of model files, as modellers and their tools write them, applied to
// the real models and fixtures of each converter class's road. A spelling respells a model's
// files (and may set the host's locale for the run); its run must convert with nothing told to
// the error hook and write the files the plain model writes, byte for byte, or differ from them
// only as the spelling's own check allows. A new spelling is one more row of kSpellings.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "converters/ClassRoads.h"
#include "converters/HookCapture.h"
#include "converters/TestData.h"
#include "converters/VisualModflowFixture.h"
#include "foundation/TempDir.h"
#include "tools/hdf5/gms_project.h"

namespace spellings {

namespace fs = std::filesystem;

constexpr const char* kWhole = "Project written to OXU file formats.\n";

// A host whose C library runs in `name` (e.g. "de_DE.UTF-8") for the life of the object, the
// environment naming it too when `inEnvironment` (what follows the user's locale, such as step
// dates, then follows it); a reason in `missing` when the system has no such locale. An
// installed one is used; otherwise it is built into `dir` with localedef from the system's
// locale sources, where they are there. `usable` may refuse a locale (and with it the next try).
class HostLocale {
 public:
  HostLocale(const fs::path& dir, const std::string& language, bool inEnvironment = false,
             std::function<bool()> usable = nullptr)
      : usable_(std::move(usable)), environment_(inEnvironment) {
    const char* before = std::setlocale(LC_ALL, nullptr);
    saved_ = before != nullptr ? before : "C";
    const char* named = std::getenv("LC_ALL");
    had_named_ = named != nullptr;
    if (had_named_) named_ = named;
    for (const std::string& name : {language + ".UTF-8", language + ".utf8"})
      if (use(name)) return;
    const std::string folder = (dir / "locales").string();
    const std::string build =
        "localedef -i " + language + " -f UTF-8 " + folder + "/" + language + ".UTF-8 >/dev/null 2>&1";
    if (fs::exists("/usr/share/i18n/locales/" + language) && std::system(("mkdir -p " + folder).c_str()) == 0 &&
        std::system(build.c_str()) == 0) {
      setenv("LOCPATH", folder.c_str(), 1);
      locpath_ = true;
      if (use(language + ".UTF-8")) return;
    }
    missing = "no " + language + " locale is installed, and none could be built with localedef";
  }
  ~HostLocale() {
    std::setlocale(LC_ALL, saved_.c_str());
    if (environment_ && had_named_) setenv("LC_ALL", named_.c_str(), 1);
    if (environment_ && !had_named_) unsetenv("LC_ALL");
    if (locpath_) unsetenv("LOCPATH");
  }
  HostLocale(const HostLocale&) = delete;
  HostLocale& operator=(const HostLocale&) = delete;

  std::string missing;

 private:
  bool use(const std::string& name) {
    if (std::setlocale(LC_ALL, name.c_str()) == nullptr) return false;
    if (!usable_ || usable_()) {
      if (environment_) setenv("LC_ALL", name.c_str(), 1);
      return true;
    }
    std::setlocale(LC_ALL, saved_.c_str());
    return false;
  }
  std::function<bool()> usable_;
  std::string saved_, named_;
  bool had_named_ = false;
  bool environment_ = false;
  bool locpath_ = false;
};

// A host in a locale that writes 2.5 as "2,5" (the comma locale a model's numbers must not follow).
inline std::unique_ptr<HostLocale> CommaLocale(const fs::path& dir) {
  return std::make_unique<HostLocale>(dir, "de_DE", false, [] { return std::atof("2.5") == 2.0; });
}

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
};

inline void CopyModel(const std::string& folder, const TempDir& dir) {
  for (const auto& e : fs::directory_iterator(ModflowData(folder)))
    fs::copy_file(e.path(), dir / e.path().filename().string());
}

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
       {}},
      {"Modflow2000",
       kMf2000,
       [](const TempDir& dir) {
         CopyModel("mf2k-mt3d-zeroth/", dir);
         return dir / "z0mf2k.nam";
       },
       {"z0mf2k.nam", "zeroth.dis", "zeroth.ba6"},
       "z0mf2k.nam",
       {},
       {"zeroth.dis", "zeroth.ba6"}},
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
       {}},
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
       {}},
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
  int every[] = {1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1};
  run.out = RunClassRoad(road, project, flags != nullptr ? flags : every);
  run.errors = HookCapture::errors();
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(folder, ec)) {
    const fs::path name = e.path().lexically_relative(folder);
    if (e.is_regular_file() && name.has_parent_path() && *name.begin() != "locales")
      run.files[name.string()] = ReadBytes(e.path());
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
// given "D0" ("10." as "10.D0", taking two of the blanks before it where there are, so fixed
// fields keep their widths); formats in parentheses and quoted texts kept.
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
    } else if (digits > 0 && point && p == word.size()) {
      if (out.size() >= 2 && out.compare(out.size() - 2, 2, "  ") == 0) out.resize(out.size() - 2);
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

// ---- the spellings ------------------------------------------------------------------------------

// A sound spelling: how it respells a model in its folder, and what its run may differ in.
struct Spelling {
  const char* name;
  // Respells the model's files in the folder; false when the model has nothing to respell so.
  std::function<bool(const fs::path&, const Model&)> respell;
  // Checks the run against the plain model's; null: the same files, byte for byte.
  std::function<void(const RoadRun& plain, const RoadRun& run)> expect = nullptr;
  // The host's locale during the run: none, or one set up for the run's folder (a reason in its
  // `missing` skips the row where the system has none).
  std::function<std::unique_ptr<HostLocale>(const fs::path&)> locale = nullptr;
  // A known fault that keeps the row off until it is mended, named ("" : the row runs).
  const char* pending = "";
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

// The text with each date ("dd/mm/yyyy", "mm.dd.yy" ...) as "<date yyyy>": its year kept.
inline std::string MaskDates(const std::string& text) {
  auto digit = [&](std::size_t i) { return i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); };
  auto digits = [&](std::size_t i) {
    std::size_t n = 0;
    while (digit(i + n)) ++n;
    return n;
  };
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t a = digits(i);
    if (a >= 1 && a <= 2 && (i == 0 || !digit(i - 1)) && i + a < text.size()) {
      const char sep = text[i + a];
      const std::size_t b = (sep == '/' || sep == '.' || sep == '-') ? digits(i + a + 1) : 0;
      const std::size_t at = i + a + 1 + b;
      if (b >= 1 && b <= 2 && at < text.size() && text[at] == sep && digits(at + 1) > 0) {
        const std::size_t y = digits(at + 1);
        out += "<date " + text.substr(at + 1, y) + ">";
        i = at + 1 + y;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

// The same files but for the step dates of the time-control files and the flow-data file,
// which follow the host's locale and keep their four-digit year.
inline void SameButDates(const RoadRun& plain, const RoadRun& run) {
  EXPECT_EQ(run.files.size(), plain.files.size());
  for (const auto& [name, bytes] : plain.files) {
    const auto got = run.files.find(name);
    ASSERT_NE(got, run.files.end()) << name;
    if (got->second == bytes) continue;
    const std::string want = MaskDates(bytes), have = MaskDates(got->second);
    if (have == want) continue;
    const std::size_t at = std::mismatch(want.begin(), want.end(), have.begin(), have.end()).first - want.begin();
    const std::size_t line = want.rfind('\n', at) == std::string::npos ? 0 : want.rfind('\n', at) + 1;
    ADD_FAILURE() << name << ": more than its dates differ, or a year lost digits; at\n  " << want.substr(line, 80)
                  << "\nthe run wrote\n  " << have.substr(line, 80);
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
      {"EnGbLocale", Unchanged, SameButDates,
       [](const fs::path& dir) { return std::make_unique<HostLocale>(dir, "en_GB", true); },
       "dates under en_GB lose their century (issue 86, item 7)"},
  };
  return spellings;
}

}  // namespace spellings
