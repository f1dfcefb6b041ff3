/*
 * Answers questions about project lines by walking one constant table from the top, so the first
 * fitting row wins and row order is part of the behaviour. Some questions start from a keyword's
 * row, others from a builder and the rows that feed it; a file's extension then picks what the row
 * converts. The table does not change, so returned row pointers stay valid for the whole run.
 */
#include "project/ProjectLines.h"

#include <cstring>
#include <iterator>

#include "foundation/SkFile.h"

namespace oxu::project {

namespace {

using B = Builder;
using C = Converts;

// The first row with a builder in first place must list what it cannot do without as its first
// file, because primary_of reads that one: MODFLOW above MT3DSOL gives Modflow its Superfile, not
// Transport. An empty {} file has a null extension and is skipped.
constexpr ProjectLine kLines[] = {
    {"MODFLOW", "MODFLOW file detected! %s\n", {B::Modflow, B::Mt3d}, {{"mfs", C::Superfile}, {}}, 0},
    {"MT3D", "MT3D file detected! %s\n", {B::Mt3d, B::None}, {{"mts", C::Species}, {}}, 0},
    {"FEMWATER", "FEMWATER file detected! %s\n", {B::Femwater, B::None}, {{"fws", C::Femwater}, {}}, 0},
    {"FEMWSOL", "FEMWATER file detected! %s\n", {B::Femwater, B::None}, {{"fws", C::Femwater}, {}}, 0},
    {"PTK", "PTK file detected! %s\n", {B::Modflow, B::None}, {{"ptk", C::Transport}, {}}, 0},
    {"TIN", "TIN file detected! %s\n", {B::Tin, B::None}, {{"*", C::Tin}, {}}, 0},
    {"MODFSOL", "MODFLOW file detected! %s\n", {B::Modflow, B::None}, {{"mfs", C::Superfile}, {}}, 0},
    // The MODFLOW model takes its porosities from the species file's BTN file.
    {"MT3DSOL", "MODFLOW file detected! %s\n", {B::Modflow, B::None}, {{"mts", C::Transport}, {}}, 1},
    {"IMAGE", "IMAGE file detected! %s\n", {B::Image, B::None}, {{"*", C::Image}, {}}, 0},
    {"IMG", "GMS 5.0 IMG file detected! %s\n", {B::Image, B::None}, {{"*", C::Image}, {}}, 0},
    {"SCAT3D", "SCAT3D file detected! %s\n", {B::Scat3d, B::None}, {{"*", C::Scat3d}, {}}, 0},
    {"SCAT2D", "SCAT2D file detected! %s\n", {B::Scat2d, B::None}, {{"xy", C::Scat2d}, {}}, 0},
    {"GRID2D", "GRID2D file detected! %s\n", {B::Grid2d, B::None}, {{"*", C::Grid2d}, {}}, 0},
    {"STNGS", "STNGS file detected! %s\n", {B::None, B::None}, {{"*", C::Settings}, {}}, 0},
    {"BHOLE", "BOREHOLE file detected! %s\n", {B::Bore, B::None}, {{"bor", C::Boreholes}, {"mat", C::Materials}}, 0},
    {"MAT", "MAT file detected! %s\n", {B::Bore, B::None}, {{"bor", C::Boreholes}, {"mat", C::Materials}}, 0},
    {"DATA", "DATA file detected! %s\n", {B::None, B::None}, {{"*", C::DataSets}, {}}, 0},
};

// None fills the unused builder slots, so without the first test it would match most rows.
bool feeds(const ProjectLine& line, Builder builder) {
  return builder != B::None && (line.builders[0] == builder || line.builders[1] == builder);
}

}  // namespace

const ProjectLine* project_line(const char* keyword) {
  for (const ProjectLine& line : kLines)
    if (std::strcmp(line.keyword, keyword) == 0) return &line;
  return nullptr;
}

Conversion conversion_of(Converts what) {
  switch (what) {
    case C::DataSets:
    case C::Nothing: return {false, false};
    // The first image, TIN, 2-D grid and 3-D scatter set.
    case C::Image:
    case C::Tin:
    case C::Grid2d:
    case C::Scat3d: return {true, false};
    default: return {true, true};
  }
}

Converts converts(const ProjectLine& line, const std::string& extension) {
  for (const LineFile& f : line.files) {
    if (f.extension == nullptr) continue;
    if (std::strcmp(f.extension, "*") == 0 || extension == f.extension) return f.what;
  }
  return C::Nothing;
}

std::string extensions_of(const ProjectLine& line) {
  std::string text;
  for (const LineFile& f : line.files) {
    if (f.extension == nullptr) continue;
    if (!text.empty()) text += " or ";
    text += std::string(".") + f.extension;
  }
  return text;
}

// Looks at the first builder slot alone: MODFLOW also feeds Mt3d, but in second place, so Mt3d
// gets Species from the MT3D row.
Converts primary_of(Builder builder) {
  for (const ProjectLine& line : kLines)
    if (builder != B::None && line.builders[0] == builder) return line.files[0].what;
  return C::Nothing;
}

// Rows that feed the builder but do not convert the extension are passed over: for Modflow, "mts"
// skips MODFLOW, PTK and MODFSOL and ends at MT3DSOL with Transport and rank 1, while "ptk" gives
// Transport with rank 0. When nothing fits, rank is left as the caller set it.
Converts converts(Builder builder, const SkFile& file, int* rank) {
  const std::string extension = file.GetFileExtension().c_str();
  for (const ProjectLine& line : kLines) {
    if (!feeds(line, builder)) continue;
    const Converts what = converts(line, extension);
    if (what == C::Nothing) continue;
    if (rank != nullptr) *rank = line.rank;
    return what;
  }
  return C::Nothing;
}

}  // namespace oxu::project
