// The MT3D species file (".mts"): the species names, the reference date and time of the
// simulation and its time unit. The model converter classes and the project conversion library
// read it alike; where the unit word stands, how a short reference-time line is treated and
// where the messages go are the caller's rules.
#pragma once

#include <string>
#include <vector>

#include "converters/AutomationDate.h"
#include "foundation/SkFile.h"
#include "converters/Reporter.h"

namespace oxu {

struct SpeciesFile {
  std::vector<std::string> names;  // one per "SPC" line, in file order
  AutomationDate ref_time;         // day 0 until a "REFTIME" line sets it
  bool has_ref_time = false;
  std::string units;               // the unit word of the last "UNITS" line
  bool has_units = false;
};

struct SpeciesFileRules {
  int units_word = 1;  // the word of a "UNITS" line that holds the unit
  // Reported with the file's name (with extension, without folder) when it cannot be opened.
  const char* open_error = "MT3D : Write_File - Error opening .mts file [%s]\n";
  // Reported with the line when a "REFTIME" line has fewer than nine words.
  const char* reftime_error = "MT3D : Write_File - Error reading Reference Time! \n%s\n";
  // True: such a line ends the reading (BadReferenceTime); false: the reference time is marked
  // invalid and reading goes on.
  bool short_reftime_fails = true;
};

enum class SpeciesFileResult { Read, CannotOpen, BadReferenceTime };

// Reads the file line by line (delimiters "\r\n\t ,", comment lines skipped, lines trimmed),
// comparing word 0 exactly: "SPC" (word 1 a species name), "REFTIME" (words 3 to 8: year,
// month, day, hour, minute, second; a date that does not convert back to the same parts is
// invalid), "UNITS"; every other line is ignored.
SpeciesFileResult ReadSpeciesFile(const SkFile& file, const SpeciesFileRules& rules, SpeciesFile& out,
                                  const Reporter& reporter);

}  // namespace oxu
