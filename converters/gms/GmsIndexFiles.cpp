/*
 * Reads the two text files that lead to a GMS MODFLOW model's other files, line by line, choosing
 * by the first word what a line sets. The superfile reader fills in the path of the name file,
 * which a caller can then hand to the name-file reader to get the package and result files. Both
 * write straight into the caller's struct, so a keyword that doesn't occur leaves the seeded
 * value, and values set before a failure remain. File names are resolved against the folder of the
 * file that lists them, except binary files when the rules give another folder.
 */
#include "converters/gms/GmsIndexFiles.h"

#include "converters/InputDamage.h"
#include "converters/modflow/FlowPackageTerms.h"
#include "converters/ModelPath.h"
#include "converters/ModelText.h"
#include "foundation/SkFileReader.h"

#include <string>

namespace oxu::gms {
namespace {

// A negative result means no further line; both readers loop until they get one.
int NextLine(SkFileReader& reader) { return oxu::read_model_line(reader); }

}  // namespace

ReadResult ReadSuperfile(const SkFile& superfile, const SuperfileRules& rules, SuperfileValues& v) {
  const Reporter& report = *rules.report;
  // A superfile that is named is told with its path and why it cannot be read.
  const bool named = superfile.GetFilePath().GetLength() > 0;
  auto tell = [&](const char* message) {
    report.error("%s", named ? UnusableText(message, superfile).c_str() : message);
  };
  // With no message for a missing file this test is skipped, and such a file ends as kOpenFailed
  // instead of kMissing.
  if (rules.missing != nullptr && !superfile.FileExists()) {
    tell(rules.missing);
    return ReadResult::kMissing;
  }
  SkFileReader reader;
  if (!oxu::OpenModelReader(reader, superfile.DiskPath())) {
    if (rules.open_failed != nullptr) tell(rules.open_failed);
    return ReadResult::kOpenFailed;
  }
  const String folder = oxu::DiskFolder(superfile);
  // Words where numbers stand read as their number prefix and are told.
  InputDamage damage(superfile.DiskPath(), report);
  // Damage gathered so far is told before the message that ends the reading, and the current line
  // is used before the reader is closed.
  auto stop = [&](const char* message) {
    damage.tell();
    report.error(message, reader.CurrentLine().c_str());
    reader.Close();
    return ReadResult::kStopped;
  };

  // Kept outside the loop because the material block below also advances it.
  int words = NextLine(reader);
  while (words >= 0) {
    const String key = reader.GetWord(0);
    if (key == "NAME") {
      v.name_file = ResolveModelPath(folder, reader.GetWord(2).c_str());
    } else if (key == "IJK") {
      if (rules.ijk == IjkRule::kWordOneY) {
        // A direction is only ever set to -1 here; without the word the caller's seed stands, and
        // the struct's own default for y is already -1.
        if (reader.GetWord(1) == "-y") v.dir_y = -1;
      } else {
        for (int i = 0; i < reader.WordsFound(); ++i) {
          const String w = reader.GetWord(i);
          if (w == "-y") v.dir_y = -1;
          if (w == "-x") v.dir_x = -1;
          if (w == "-z") v.dir_z = -1;
        }
      }
    } else if (key == "ORIG") {
      // Stops at the first number that fails: if word 2 is bad, origin_x already has its new value
      // while origin_z keeps the old one.
      if (!read_number(reader, 1, v.origin_x, damage) || !read_number(reader, 2, v.origin_y, damage) ||
          !read_number(reader, 3, v.origin_z, damage))
        return stop(rules.translation_error);
    } else if (key == "ROTZ") {
      if (!read_number(reader, 1, v.rot_z, damage)) return stop(rules.translation_error);
    } else if (key == "REFTIME" && rules.reftime_error != nullptr) {
      int parts[6] = {};
      // Parts 0 to 5 come from words 3 to 8; ref_time is set only once all six are read.
      for (int i = 0; i < 6; ++i)
        if (!read_number(reader, 3 + i, parts[i], damage)) return stop(rules.reftime_error);
      v.ref_time = DateFromParts(parts[0], parts[1], parts[2], parts[3], parts[4], parts[5]);
    } else if (key == "UNITS" && rules.units) {
      v.length_units = reader.GetWord(1);
      v.time_units = reader.GetWord(2);
    } else if (key == "DMAT" && rules.dmat != DefaultMaterial::kIgnored) {
      int id = 0;
      if (read_number(reader, 1, id, damage)) {
        if (rules.dmat == DefaultMaterial::kAppend) {
          v.material_ids.push_back(id);
        } else {
          // A list of 5, 7 with id 3 becomes 3, 7; an empty list becomes just 3.
          if (v.material_ids.empty()) v.material_ids.push_back(0);
          v.material_ids[0] = id;
        }
      }
    } else if (key == "MAT" && rules.material_block) {
      // The ids, one per line, up to the "MPSC" line (consumed) or the end of the file.
      for (words = NextLine(reader); words >= 0 && reader.GetWord(0) != "MPSC"; words = NextLine(reader)) {
        int id = 0;
        // A line whose first word gives no number adds no id, and the block goes on.
        if (read_number(reader, 0, id, damage)) v.material_ids.push_back(id);
      }
      // The file ended inside the block, so there is no line left for the read below, which
      // otherwise steps past "MPSC".
      if (words < 0) break;
    }
    words = NextLine(reader);
  }
  reader.Close();
  return ReadResult::kDone;
}

bool ReadNameFile(const SkFile& name_file, const NameFileRules& rules, NameFileEntries& entries) {
  if (!name_file.FileExists()) {
    if (rules.name_missing) {
      std::string text = rules.missing;
      // The newline is taken off so that the path lands on the same line as the message.
      if (!text.empty() && text.back() == '\n') text.pop_back();
      text += name_file.GetFilePath().GetLength() > 0 ? std::string(" [") + name_file.DiskPath() + "]"
                                                      : std::string(" (the superfile names none)");
      rules.report->error("%s\n", text.c_str());
    } else {
      rules.report->error("%s", rules.missing);
    }
    return false;
  }
  SkFileReader reader;
  if (!oxu::OpenModelReader(reader, name_file.DiskPath())) {
    rules.report->error("%s", UnusableText(rules.open_failed, name_file).c_str());
    return false;
  }
  const String folder = oxu::DiskFolder(name_file);
  const String binary_folder = rules.binary_folder.GetLength() > 0 ? rules.binary_folder : folder;
  // A package or result file named again is told: the last line wins.
  const std::string listed = name_file.DiskPath();
  // Entries the caller seeded don't count as repeats; only lines of this file do.
  bool seen[4] = {};  // DIS, BAS6, head and budget file named by this file
  // The comparison must come before the assignment, while entry still holds the file listed
  // earlier.
  auto name = [&](int kind, SkFile& entry, const SkFile& file, const char* what) {
    if (seen[kind] && std::string(entry.DiskPath()) == file.DiskPath())
      rules.report->error("MODFLOW : The name file [%s] lists the %s file [%s] twice; it is read once.\n",
                          listed.c_str(), what, file.DiskPath());
    else if (seen[kind])
      rules.report->error("MODFLOW : The name file [%s] lists a second %s file: [%s] is read, [%s] is not.\n",
                          listed.c_str(), what, file.DiskPath(), entry.DiskPath());
    seen[kind] = true;
    entry = file;
  };
  // The unit number of each line read is told when it is no number.
  InputDamage damage(name_file.DiskPath(), *rules.report);
  while (NextLine(reader) >= 0) {
    // File types in any case, as MODFLOW reads them.
    String key = reader.GetWord(0);
    key.MakeUpper();
    if (key == "DIS" || key == "BAS6" || (key == "DATA(BINARY)" && rules.binary_files)) {
      // The number itself is dropped, and a bad one doesn't keep the file on that line from being
      // taken.
      int unit = 0;
      read_number(reader, 1, unit, damage);
    }
    if (key == "DIS") {
      name(0, entries.dis_file, ResolveModelPath(folder, reader.GetWord(2).c_str()), "DIS");
    } else if (key == "BAS6") {
      name(1, entries.bas6_file, ResolveModelPath(folder, reader.GetWord(2).c_str()), "BAS6");
    } else if (oxu::FlowPackage package; oxu::FlowPackageOfType(key.c_str(), package)) {
      // File and type are set together, so they always belong to the same line; a later flow
      // package line replaces both without a message.
      entries.flow_file = ResolveModelPath(folder, reader.GetWord(2).c_str());
      entries.flow_type = key.c_str();
    } else if (key == "DATA(BINARY)" && rules.binary_files) {
      const SkFile file = ResolveModelPath(binary_folder, reader.GetWord(2).c_str());
      // The extension alone tells head from budget file; a binary file with another one is passed
      // over.
      const String extension = file.GetFileExtension();
      if (extension == "hed") name(2, entries.heads_file, file, "head");
      if (extension == "ccf") name(3, entries.budget_file, file, "budget");
    }
  }
  reader.Close();
  return true;
}

}  // namespace oxu::gms
