/*
 * Fills the caller's SpeciesFile in one pass over the lines, acting on word 0 of each; `out` is
 * not cleared first, so names are appended to those it holds and an early return leaves what was
 * read so far.
 */
#include "converters/mt3d/SpeciesFile.h"

#include "converters/InputDamage.h"
#include "converters/ModelPath.h"
#include "converters/ModelText.h"
#include "foundation/SkFileReader.h"

namespace oxu {

SpeciesFileResult ReadSpeciesFile(const SkFile& file, const SpeciesFileRules& rules, SpeciesFile& out,
                                  const Reporter& reporter) {
  SkFileReader reader;
  if (!file.FileExists() || !OpenModelReader(reader, file.DiskPath())) {
    reporter.error(rules.open_error, BaseName(file.DiskPath()).c_str());
    return SpeciesFileResult::CannotOpen;
  }
  // Words where numbers stand read as their number prefix and are told.
  InputDamage damage(file.DiskPath(), reporter);
  while (read_model_line(reader) >= 0) {
    if (reader.WordsFound() == 0) continue;
    const String key = reader.GetWord(0);
    if (key == "SPC") {
      out.names.push_back(reader.GetWord(1).c_str());
    } else if (key == "REFTIME") {
      int parts[6] = {};
      // Nine words are the key, two words not looked at here, and the six date parts at words 3 to
      // 8. A part that read_number refuses ends the loop and counts as a short line.
      bool complete = reader.WordsFound() >= 9;
      for (int i = 0; i < 6 && complete; ++i) complete = read_number(reader, 3 + i, parts[i], damage);
      if (!complete) {
        damage.tell();
        reporter.error(rules.reftime_error, reader.CurrentLine().c_str());
        if (rules.short_reftime_fails) return SpeciesFileResult::BadReferenceTime;
        // Marked invalid yet present, so a caller can tell an unusable line from none; a later
        // complete REFTIME line still replaces it.
        out.ref_time.valid = false;
        out.has_ref_time = true;
        continue;
      }
      out.ref_time = DateFromParts(parts[0], parts[1], parts[2], parts[3], parts[4], parts[5]);
      out.has_ref_time = true;
    } else if (key == "UNITS") {
      out.units = reader.GetWord(rules.units_word).c_str();
      out.has_units = true;
    }
  }
  return SpeciesFileResult::Read;
}

}  // namespace oxu
