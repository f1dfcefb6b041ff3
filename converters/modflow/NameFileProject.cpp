// The project reader of a plain MODFLOW name-file project: the name file with every file it
// lists, the basic and flow packages, the first passes over the head and budget files, and the
// MT3D concentration files named after the project.
#include <strings.h>

#include <algorithm>
#include <functional>
#include <cstdlib>
#include <string>

#include "converters/modflow/BinaryRecords.h"
#include "converters/ConverterFactory.h"
#include "converters/ModelPath.h"
#include "converters/modflow/ModflowLimits.h"
#include "converters/modflow/ResultFileKind.h"
#include "converters/ModelText.h"
#include "converters/Reporter.h"
#include "foundation/CNumber.h"
#include "foundation/SkFileReader.h"

// Takes over the stream: it ends up in the unit's entry or is closed here, so a caller must not
// close it afterwards. A null stream is stored too, which closes and clears what the unit held.
// True comes back only when a non-null stream was stored, so false covers a refused unit, a failed
// resize and a file that did not open.
bool ConverterFactory::set_unit_stream(int unit, FILE* stream) {
  if (!oxu::UnitNumberAcceptable(unit)) {
    if (stream != nullptr) std::fclose(stream);
    return false;
  }
  // Unit numbers index the table directly, so unit 40 needs 41 entries.
  if (unit >= unit_files.size && !unit_files.resize(unit + 1, nullptr)) {
    if (stream != nullptr) std::fclose(stream);
    return false;
  }
  FILE*& entry = unit_files.data[unit];
  // Storing the same stream again must not close it, or the entry would keep a closed stream.
  if (entry != nullptr && entry != stream) std::fclose(entry);
  entry = stream;
  return stream != nullptr;
}

// Calls entry once for each accepted line, in file order. False means that the name file is absent
// or cannot be opened; skipped lines do not change the result.
bool ConverterFactory::read_name_file(
    const std::function<void(const String& type, int unit, const String& name, const SkFile& path)>& entry) {
  if (!nam_file.FileExists()) {
    oxu::Reporter::console().error("MODFLOW:: No NAM file detected.\n");
    return false;
  }
  SkFileReader reader;
  const std::string why = oxu::NotRegularFile(nam_file.DiskPath());
  if (!why.empty() || !reader.Open(nam_file.DiskPath())) {
    oxu::Reporter::console().error("MODFLOW:: Error opening NAM file [%s]%s.\n", nam_file.DiskPath(),
                                   oxu::ReasonText(why).c_str());
    return false;
  }
  const String folder = oxu::DiskFolder(nam_file);
  while (oxu::read_model_line(reader) >= 0) {
    if (reader.WordsFound() == 0) continue;
    const String unitWord = reader.GetWord(1);
    int unit = -1;
    // A line without a unit number and a file name sets no unit: it would take over another
    // unit's entry.
    if (reader.WordsFound() < 3 || oxu::read_integer_word(unitWord.c_str(), unit) != oxu::IntegerWord::kWhole ||
        unit < 0 || unit > oxu::kMaxUnitNumber) {
      oxu::Reporter::console().error(
          "MODFLOW:: Name file [%s] line %d [%s] names no unit 0 to %d and a file; line skipped.\n",
          nam_file.DiskPath(), reader.CurrentLineNumber(), reader.CurrentLine().c_str(), oxu::kMaxUnitNumber);
      continue;
    }
    const String name = reader.GetWord(2);
    const SkFile path = oxu::ResolveModelPath(folder, name.c_str());
    // Recorded before entry runs, so messages can name the file even when it fails to open. The
    // path stays after a failure, and finish_link_file then counts the unit as taken. A later line
    // with the same unit replaces it.
    unit_paths[unit] = path.DiskPath();
    entry(reader.GetWord(0), unit, name, path);
  }
  reader.Close();
  return true;
}

void ConverterFactory::parseNAM() {
  std::printf("Generic parseNAM\t\t\t\t\t\t\t\t\t\t\t\t\t\r");
  // Starts below the lowest rank, 0, so that the first head file is taken however it was
  // recognised.
  int head_rank = -1;  // how the head file taken so far was told
  read_name_file([&](const String& type, int u, const String& name, const SkFile& path) {
    // Messages name the file as it is on disk (as the name file spells it when it is not there).
    const char* full = path.DiskPath();
    std::string why;
    if (strcasecmp(type.c_str(), "BAS") == 0) {
      // Must come before bas_unit changes, since the report needs the unit taken earlier.
      report_second_result_file("BAS", bas_unit, u, true);  // the last one listed is read
      bas_unit = u;
      if (!set_unit_stream(u, oxu::OpenModelFile(path, false, &why)))
        oxu::Reporter::console().error("Error opening file [%s]%s\n", full, oxu::CauseText(why, full).c_str());
    } else if (strcasecmp(type.c_str(), "BCF") == 0) {
      report_second_result_file("BCF", bcf_unit, u, true);
      bcf_unit = u;
      std::printf("found bcf [%s]\n", full);
      if (!set_unit_stream(u, oxu::OpenModelFile(path, false, &why)))
        oxu::Reporter::console().error("Error opening file [%s]%s\n", full, oxu::CauseText(why, full).c_str());
    } else if (read_link_line(type, u, name, path)) {
      // The link file, or the LMT package that names it.
    } else if (strcasecmp(type.c_str(), "DATA(BINARY)") == 0) {
      FILE* stream = oxu::OpenModelFile(path, true, &why);
      // Without a stream the kind can come only from the extension. From here on the branch taken
      // passes the stream to set_unit_stream, take_link_file or take_budget_file, which store or
      // close it; the one branch that drops it runs only when it is null.
      const oxu::ResultFileGuess kind = oxu::ClassifyResultFile(name, stream);
      // A head file that cannot be opened never takes the place of one that can.
      const bool opened_head = head_unit != -1 && unit_stream(head_unit) != nullptr;
      if (kind.kind == oxu::ResultKind::Link) {
        take_link_file(u, stream, full, why);
      } else if (kind.kind == oxu::ResultKind::Head && stream == nullptr && opened_head) {
        oxu::Reporter::console().error("Error opening [%s]%s, head data not used.\n", full,
                                       oxu::ReasonText(why).c_str());
      } else if (kind.kind == oxu::ResultKind::Head && kind.rank >= head_rank) {
        report_second_result_file("head", head_unit, u, true);
        // An equal rank replaces the earlier head file and a lower one does not: after "a.HDS"
        // (rank 1), "b.hds" (rank 2) takes over, and a later "c.HED" (rank 1) is left out. A file
        // that did not open is still taken while no other head file is open, so that parsePROJECT
        // can name it in its message.
        head_unit = u;
        head_rank = kind.rank;
        set_unit_stream(u, stream);
      } else if (kind.kind == oxu::ResultKind::Budget) {
        take_budget_file(u, kind.rank, stream, full, why);
      } else {
        // A head file gets here only with a lower rank than the one taken, so the earlier one
        // stays. The next call prints nothing for the Head kind, which keeps this to one message.
        if (kind.kind == oxu::ResultKind::Head) report_second_result_file("head", head_unit, u, false);
        report_skipped_result_file(kind, full);
        set_unit_stream(u, stream);
      }
    } else {
      note_formatted_head_file(type, name, path);
      set_unit_stream(u, oxu::OpenModelFile(path, false));
    }
  });
  // Has to wait for the last line: it looks for a free unit among all those listed, and whether a
  // budget file is open decides how an unopened link file is reported.
  finish_link_file();
}

// Takes over the stream, as set_unit_stream does. Among several budget files the highest rank
// becomes budget_unit: "run.CBC" (rank 1) gives way to a later "run.cbb" (rank 2), while a further
// "old.bud" (rank 2) changes nothing.
void ConverterFactory::take_budget_file(int unit, int rank, FILE* stream, const char* path, const std::string& why) {
  // Set even when the file did not open: a non-empty budget_ranks keeps parsePROJECT from saying
  // that no budget file is listed.
  budget_ranks[unit] = rank;
  if (stream == nullptr) {
    oxu::Reporter::console().error("Error opening [%s]%s, cell by cell flow data not used.\n", path,
                                   oxu::CauseText(why, path).c_str());
    return;
  }
  // The same file under another unit keeps its first unit, and the new stream is closed. The same
  // unit listed again is no duplicate here; it goes on to replace its own stream.
  for (int taken : budget_units) {
    if (unit_name(taken) != unit_name(unit) || taken == unit) continue;
    report_second_result_file("budget", taken, unit, false);
    std::fclose(stream);
    return;
  }
  if (!set_unit_stream(unit, stream)) return;
  // Keeps each unit once, at its latest place: 40, 50 and then 40 again gives 50, 40.
  budget_units.erase(std::remove(budget_units.begin(), budget_units.end(), unit), budget_units.end());
  budget_units.push_back(unit);
  // The file told a budget by the surest way is read first (the first listed among equals).
  if (budget_unit == -1 || unit == budget_unit || budget_ranks[budget_unit] < rank) budget_unit = unit;
}

// Remembers only the first such file, for the message of report_no_head_file; the file is not
// converted from here.
void ConverterFactory::note_formatted_head_file(const String& type, const String& name, const SkFile& path) {
  if (strcasecmp(type.c_str(), "DATA") != 0 || !formatted_head_file.empty()) return;
  const int dot = name.ReverseFind('.');
  // A name without a dot gets an empty extension, which matches no known one, so its first line
  // decides.
  const String extension = dot < 0 ? String() : name.Mid(dot + 1, name.GetLength());
  bool heads = false;
  for (const char* known : {"hds", "hed", "ufh", "fhd"}) heads = heads || strcasecmp(extension.c_str(), known) == 0;
  if (!heads) {
    // A formatted head record begins KSTP KPER PERTIM TOTIM "HEAD".
    SkFileReader reader;
    // Five words are needed because the label is word 4 counted from 0, as in "1 1 1.0 1.0 HEAD".
    // The comparison is exact, so "head" does not count.
    if (oxu::NotRegularFile(path.DiskPath()).empty() && reader.Open(path.DiskPath()) &&
        reader.ReadLine("\r\n\t ,", false, true, false) >= 5)
      heads = reader.GetWord(4) == "HEAD";
    reader.Close();
  }
  if (heads) formatted_head_file = path.DiskPath();
}

void ConverterFactory::report_no_head_file(const char* road) {
  if (!formatted_head_file.empty()) {
    oxu::Reporter::console().error(
        "%s The head file [%s] is listed as DATA, a formatted (text) file; only binary "
        "head files (DATA(BINARY)) are read; no time step is written.\n",
        road, formatted_head_file.c_str());
    return;
  }
  oxu::Reporter::console().error("%s The name file [%s] lists no head file; no time step is written.\n", road,
                                 nam_file.DiskPath());
}

void ConverterFactory::report_second_result_file(const char* what, int taken, int unit, bool replaces) {
  // With equal units both names below would be the same, and a unit that is merely listed again
  // would be told as a file listed twice.
  if (taken == -1 || taken == unit) return;
  // With taken 30 and unit 31, replaces true names the file of 31 as converted and that of 30 as
  // dropped; false swaps them.
  const std::string converted = unit_name(replaces ? unit : taken), dropped = unit_name(replaces ? taken : unit);
  if (converted == dropped) {
    oxu::Reporter::console().error("MODFLOW:: The name file lists the %s file [%s] twice (units %d and %d); it is "
                                   "converted once.\n",
                                   what, converted.c_str(), taken, unit);
    return;
  }
  oxu::Reporter::console().error("MODFLOW:: The name file lists a second %s file: [%s] is converted, [%s] is not.\n",
                                 what, converted.c_str(), dropped.c_str());
}

void ConverterFactory::report_skipped_result_file(const oxu::ResultFileGuess& kind, const char* path) {
  if (kind.kind == oxu::ResultKind::Drawdown)
    oxu::Reporter::console().status("MODFLOW:: [%s] holds drawdowns, not heads; file skipped.\n", path);
  else if (kind.kind == oxu::ResultKind::Other && !oxu::UnusableCause(path).empty())
    // A file that cannot be opened (an output the run did not write, often) is told as that.
    oxu::Reporter::console().status("MODFLOW:: [%s] cannot be opened%s; what it holds is not known, file skipped.\n",
                                    path, oxu::CauseText("", path).c_str());
  else if (kind.kind == oxu::ResultKind::Other)
    oxu::Reporter::console().status("MODFLOW:: [%s] is neither a head nor a budget file; file skipped.\n", path);
}

void ConverterFactory::parsePROJECT() {
  std::printf("Generic parsePROJECT\t\t\t\t\t\t\t\t\t\t\t\t\r");
  const String extension = project_file.GetFileExtension();
  if (strcasecmp(extension.c_str(), "nam") == 0 || strcasecmp(extension.c_str(), "mfn") == 0) {
    nam_file = project_file;
    parseNAM();
  }
  parseBA6();
  parseBCF();
  crop_cells();

  // A head file that is not listed and one that did not open both end here. Clearing the two flags
  // also keeps parseHED_datapos from running without a stream.
  if ((head_unit == -1 ? nullptr : unit_stream(head_unit)) == nullptr) {
    out_head_nodes = false;
    out_head_cells = false;
    // The time steps come from the head file: without it there is no step to write.
    if (nam_file.GetFilePath().GetLength() > 0) {
      if (head_unit == -1) report_no_head_file("MODFLOW::");
      else
        oxu::Reporter::console().error("MODFLOW:: Head file [%s] cannot be opened%s; no time step is written.\n",
                                       unit_name(head_unit).c_str(),
                                       oxu::CauseText("", unit_name(head_unit).c_str()).c_str());
      // Set only for a project with a name file; without one, just the head output is turned off.
      nothing_to_convert = true;
    }
  }
  if (out_head_nodes || out_head_cells) parseHED_datapos();

  FILE* budget = budget_unit == -1 ? nullptr : unit_stream(budget_unit);
  if (budget != nullptr && out_ccf_cells) {
    // The content is tested because finish_link_file makes the link file's unit the budget_unit
    // when there is no budget file.
    if (oxu::bin::IsLinkFile(budget)) {
      mt3d_link = 1;
      parseMT3D_CCF_datapos();
    } else {
      parseCCF_datapos();
    }
    tell_budget_steps_without_heads();
  } else {
    // A budget (or link) file that could not be opened was said as the name file was read.
    if (out_ccf_cells && budget_ranks.empty() && !link_listed && nam_file.GetFilePath().GetLength() > 0)
      oxu::Reporter::console().status("MODFLOW:: The name file [%s] lists no budget file; no face flows are written.\n",
                                      nam_file.DiskPath());
    // Also reached with an open budget file when out_ccf_cells was already off; out_flow_data is
    // then turned off as well.
    out_ccf_cells = false;
    out_flow_data = false;
  }

  if (out_mt3d) {
    std::printf("Determing MT3D file names\n");
    find_concentration_files();
  }
  std::printf("Project parsed writing to OXU file formats\n");
}

// Unlike parsePROJECT, this looks at no output flags and passes over the budget before the heads.
// A null budget leaves only the head pass.
void ConverterFactory::scan_result_files(FILE* budget) {
  if (budget != nullptr) {
    std::fseek(budget, 0, SEEK_SET);
    if (oxu::bin::IsLinkFile(budget)) {
      mt3d_link = 1;
      parseMT3D_CCF_datapos();
    } else {
      parseCCF_datapos();
    }
  }
  parseHED_datapos();
  tell_budget_steps_without_heads();
}

void ConverterFactory::open_concentration_files() {
  conc_files.resize(std::max(50, conc_files.size), nullptr);
  const String folder = oxu::DiskFolder(project_file);
  const String title = project_file.GetFileTitle();
  // For the title "run" and n = 1 the styles give "run1.ucn", "run.001.ucn" and "run001.ucn". From
  // n = 100 on, styles 0 and 2 give the same name.
  auto name_in = [&](int style, int n) {
    String name;
    if (style == 0) {
      name.Format("%s%d.ucn", title.c_str(), n);
    } else if (style == 1) {
      name.Format("%s.%03d.ucn", title.c_str(), n);
    } else {
      name.Format("%s%03d.ucn", title.c_str(), n);
    }
    SkFile file;
    file.SetFileAndPath(folder, name);
    return file;
  };
  int style = 0;
  for (int n = 1; n <= 999;) {
    // The style that matched last is tried first, then styles 1 and 2. Style 0 is not tried again
    // once another has matched. The first number with no file in the styles tried ends the search.
    SkFile file = name_in(style, n);
    if (!file.FileExists()) {
      file = name_in(1, n);
      if (file.FileExists()) {
        style = 1;
      } else {
        file = name_in(2, n);
        if (!file.FileExists()) break;
        style = 2;
      }
    }
    FILE* stream = open_concentration_file(file);
    if (stream == nullptr) {
      // Goes on at the next multiple of ten: n = 3 leads to 10, and n = 10 to 20. The numbers
      // between are not tried.
      n = n / 10 * 10 + 10;
      continue;
    }
    // Slots follow the count of opened files, not n, so skipped numbers leave no gaps. The path
    // goes to the same index in conc_paths, and species_count may rise only after both are set.
    FILE*& slot = conc_files[species_count];
    if (slot != nullptr) std::fclose(slot);
    slot = stream;
    conc_paths.resize(static_cast<std::size_t>(species_count) + 1);
    conc_paths.back() = file.DiskPath();
    ++species_count;
    ++n;
  }
  // Cuts the table to the files opened, dropping the spare slots made at the start.
  conc_files.resize(species_count, nullptr);
}
