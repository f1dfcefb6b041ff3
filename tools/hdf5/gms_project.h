// Generator of GMS-style HDF5 projects for tests: the HDF5 project file whose group chain
// "3DGridModule" / "3DGrid 0" / "MODFLOW Model 0" holds the data set "Name File" (the model's
// file list), the superfile and GMS name file it leads to, a discretisation file and a basic
// package file whose arrays are partly "HDF5" control lines into an array file, and the binary
// head and budget files. Damaged variants change one thing each.
#pragma once

#include <string>
#include <vector>

namespace h5fix {

enum class GmsDamage {
  kNone,
  kListAsNumbers,        // "Name File" holds integers
  kListVariableLength,   // "Name File" holds variable-length strings (readable)
  kListAsGroup,          // "Name File" is a group
  kNoModel,              // no "MODFLOW Model 0" group
  kModuleIsDataset,      // "3DGridModule" is a data set
  kGridIsDataset,        // "3DGrid 0" is a data set where a group belongs
  kModuleLowerCase,      // the group is named "3dgridmodule"
  kNotHdf5,              // the project file is a text file
  kTopAsStrings,         // the model top array holds strings
  kTopAsFloat32,         // the model top array is stored as 32-bit reals (readable)
  kTopOversized,         // the model top array holds more values than the grid has cells
  kTopShort,             // the model top array holds only the first row
  kTopMissing,           // the control line names a data set that is not there
  kArrayFileMissing,     // the control line names an HDF5 file that is not there
  kStatusAsFloats,       // the status array of layer 1 holds reals
  kStatusAsInt16,        // the status array of layer 1 is stored as 16-bit integers (readable)
};

struct GmsProject {
  std::string folder;
  std::string title = "site";
  GmsDamage damage = GmsDamage::kNone;
  // The file list; empty: the superfile "<title>.mfs".
  std::vector<std::string> file_list;
  std::string ijk = "IJK 3 4 2 -y";  // the superfile's axis line
  bool heads = true;   // write "<title>.hed"
  // The arrays of the grid files as text ("INTERNAL") in place of "HDF5" lines: a GMS text
  // project with the superfile as its project file.
  bool text_arrays = false;
  bool budget = true;  // write "<title>.ccf"
  // The time steps of each stress period (length 1.0 each); the head and budget files hold the
  // first two steps of the first period.
  std::vector<int> period_steps = {2};
};

// The grid of the generated model: 2 layers, 3 rows, 4 columns, one stress period of two
// steps (times 1 and 2). Model top of cell i (r * 4 + c): 100 + i; bottom of layer 0: 50;
// bottom of layer 1: 10. Status of layer 0: 1, except cell 5 (-1, stored as 1) and cell 11 (0);
// layer 1: all 1. Heads of step s (1, 2), layer l, cell i: (l == 0 ? 80 : 30) + s + 0.5 i.
// Budget of step s: right, front and lower face flows and storage s in every cell.
constexpr int kGmsLayers = 2, kGmsRows = 3, kGmsCols = 4;
double GmsHead(int step, int layer, int cell);

// Writes the project; the path of the HDF5 project file, or "" when something could not be
// written.
std::string WriteGmsProject(const GmsProject& project);

}  // namespace h5fix
