// The grid files of a GMS MODFLOW model as GMS writes them: the discretisation file (grid size,
// column and row widths, layer surfaces, stress periods) and the basic package file (cell
// status, cropped against a window, with per-layer counts of active cells). Each array is one
// control line, "INTERNAL" (values on the following lines, each row one read: by words as
// ReadWordArray reads them, or by the fields of the line's format), "CONSTANT" (the
// value in word 1) or, where the caller allows it, "HDF5" (word 3 an HDF5 file beside the text
// file, word 4 the path of a data set in it holding the whole layer, rows after rows). One
// reader of each serves the model converters and the project conversion library; the messages,
// their channel and the differences of reading are given by the caller.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "converters/modflow/FlowPackageTerms.h"
#include "foundation/SkFile.h"
#include "converters/Reporter.h"

namespace oxu::gms {

struct GridTexts {
  // Names the kind in the readers' own messages (a grid too large to convert, an HDF5 array
  // that cannot be read).
  const char* kind = "MODFLOW";
  // The file cannot be read: told with its path and why (null: silent).
  const char* dis_open_failed = "DIS file not detected.\n";
  // "%s" is the current line.
  const char* heading_error = "MODFLOW : Write_File - Error reading translation coordinates! \n%s\n";
  const char* column_error = "MODFLOW : Write_File - Error reading column coordinates! \n%s\n";
  const char* row_error = "MODFLOW : Write_File - Error reading row coordinates! \n%s\n";
  // "%s" is the word that could not be read (empty).
  const char* elevation_error = "MODFLOW : Write_File - Error reading cell elevation! \n%s\n";
  const char* bas_open_failed = "BA6 file not detected.\n";  // as dis_open_failed
  const char* bas_other_word = "Error reading ba6 file\n";   // null: silent
  // "%d" the line number, "%s" the current line.
  const char* status_error = "MODFLOW : Write_File - Error reading cell status on line %d!\n%s\n";
  // The file ends before its last stress period ("%d" the number of periods; null: silent, the
  // missing periods stay empty).
  const char* periods_ended = nullptr;
  // The basic package file has no "FREE" line ("%s" its path; null: silent, every layer then
  // reads as inactive).
  const char* bas_no_free = nullptr;
};

struct GridRules {
  const Reporter* report = &Reporter::console();
  GridTexts texts;
  bool hdf5_arrays = false;   // "HDF5" array control lines
  bool rows_from_top = true;  // row 0 at the largest y (the "-y" axis direction)
  // Called once the grid size is known, before the widths are read.
  std::function<void(int nlay, int nrow, int ncol)> after_heading;
};

struct Period {
  double length = 0.0;
  int nstp = 0;
};

// How far the discretisation file was read.
enum class DisStage {
  kNotOpened,
  kOpened,      // the heading line failed
  kHeading,     // grid size read; the column widths failed
  kColumns,     // the row widths failed
  kSized,       // widths read, arrays sized; an elevation failed (surfaces before it are set), or
                // an HDF5 surface could not be read (every other surface is set)
  kElevations,  // the stress periods could not be taken
  kComplete,
};

struct DisGrid {
  int nlay = 0, nrow = 0, ncol = 0, nper = 0;
  std::vector<double> col_edges;   // ncol + 1
  std::vector<double> row_edges;   // nrow + 1
  std::vector<double> elevations;  // cell (r * ncol + c) * (nlay + 1) + surface; 0.0 where unread
  std::vector<Period> periods;     // nper
  int total_steps = 0;
  int most_steps = 0;
  double total_length = 0.0;  // the sum of the period lengths
  bool hdf5_failed = false;   // an HDF5 surface array could not be read (reported)
  // The layers (from 1) with a confining bed below them (LAYCBD): each bed's bottom array is read
  // past, and the bed drawn as part of the layer below; whether the bottom layer was flagged
  // (MODFLOW takes that flag as 0).
  std::vector<int> bed_layers;
  bool bottom_bed_flag = false;
  DisStage reached = DisStage::kNotOpened;
};

DisStage ReadDis(const SkFile& dis, const GridRules& rules, DisGrid& grid);

// Hands `tell` the status lines of the confining beds of `grid` (read from `dis`): one naming the
// layers with a bed below them, one for a flag on the bottom layer; nothing without them.
void TellConfiningBeds(const DisGrid& grid, const SkFile& dis, const std::function<void(const std::string&)>& tell);

// The grid the basic package file is read for, and how cell corners are placed and cropped.
struct BasGrid {
  int nlay = 0, nrow = 0, ncol = 0;
  const std::vector<double>* col_edges = nullptr;  // ncol + 1
  const std::vector<double>* row_edges = nullptr;  // nrow + 1
  double rot_z = 0.0, origin_x = 0.0, origin_y = 0.0;
  // True when a placed corner lies in the crop window (or cropping is off).
  std::function<bool(double x, double y)> inside;
};

struct BasStatus {
  std::vector<int> status;  // cell (r * ncol + c) * nlay + layer
  std::vector<int> active;  // per layer, cells of status 1
  // 1 for each cell whose status was read below 0 (a constant head), laid out like `status`;
  // empty when there is none.
  std::vector<char> fixed_head;
  bool hdf5_failed = false;  // an HDF5 status array could not be read (reported)
  // HNOFLO, the head of no-flow cells, when the line after the statuses holds a number.
  bool has_no_flow = false;
  double no_flow = 0.0;
  bool free_format = false;  // the file has its "FREE" line
};

enum class BasResult { kNotOpened, kStopped, kDone };

// Reads the statuses: -1 becomes 1, a non-zero cell whose corner (col_edges[c], row_edges[r]),
// rotated by rot_z degrees and moved by the origin, lies outside the window becomes 2, and each
// final 1 is counted. Layers after a failure keep status 0 and count 0. An HDF5 status array that
// cannot be read stops the file once every layer is read (kStopped, said). HNOFLO is read from
// the line after the last layer.
BasResult ReadBas6(const SkFile& bas, const GridRules& rules, const BasGrid& grid, BasStatus& out);

// Reads item 1 and the layer types of the flow package `file` of name-file type `type` (BCF6,
// LPF, UPW or BCF) for `nlay` layers, as the model's run reads them (ReadFlowPackageTerms).
// False when there is no such package, or it cannot be opened (`why` then says why); damage met
// in it is told through `report`.
bool ReadFlowTerms(const SkFile& file, const std::string& type, int nlay, bool free_format, const Reporter& report,
                   FlowPackageTerms& terms, std::string& why);

}  // namespace oxu::gms
