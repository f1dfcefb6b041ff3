// The lines of a text project, in one table: for each keyword, the builders its file goes to,
// the extensions of the files they convert from such a line and what each converts, and whether
// a project converts one file of that (and which). The driver routes and tells lines by it, and
// every builder tells its files apart by it.
#pragma once

#include <string>

class SkFile;

namespace oxu::project {

// The builders a project line feeds.
enum class Builder { None, Modflow, Mt3d, Femwater, Image, Scat2d, Scat3d, Tin, Grid2d, Bore };

// What a file of a project line gives the conversion.
enum class Converts {
  Nothing,
  Superfile,  // a MODFLOW model (.mfs)
  Species,    // an MT3D solution's species file (.mts)
  Transport,  // the porosities of a MODFLOW model (.mts through its BTN file, or .ptk)
  Femwater,   // a FEMWATER solution (.fws)
  Image,
  Scat2d,
  Scat3d,
  Tin,
  Grid2d,
  Boreholes,
  Materials,
  Settings,
  DataSets,  // data-set files: every one is read
};

// A file of a line: its extension ("*": any) and what it converts.
struct LineFile {
  const char* extension;
  Converts what;
};

struct ProjectLine {
  const char* keyword;
  const char* message;  // the status line that names the line's word 1
  Builder builders[2];  // the builders the file goes to, in this order
  LineFile files[2];    // what its builders convert from a line ({nullptr}: no second)
  // Of lines of one thing to convert, the one of the highest rank is converted (a species file
  // before a porosity file).
  int rank;
};

// The row of a keyword (case-sensitive); null when the keyword is no project line.
const ProjectLine* project_line(const char* keyword);

// What a project converts of a thing: all of its lines, or one (the last of them, else the
// first, among those of the highest rank).
struct Conversion {
  bool one;
  bool last;
};
Conversion conversion_of(Converts what);

// What the line converts from a file of the extension (lower case, no dot); Nothing when its
// builders convert no file of it.
Converts converts(const ProjectLine& line, const std::string& extension);
// The extensions a line converts, as messages name them: ".mts", ".bor or .mat".
std::string extensions_of(const ProjectLine& line);

// What a builder cannot convert without (the superfile, the species file, the boreholes, ...):
// the first thing the first line of its own converts.
Converts primary_of(Builder builder);

// What a builder converts from the file: what a line feeding it converts from a file of that
// extension; Nothing when no line gives it such a file. `rank` (when given) takes that line's.
Converts converts(Builder builder, const SkFile& file, int* rank = nullptr);

}  // namespace oxu::project
