// The concentration MT3D writes into cells that take no part in transport: CINACT of its basic
// transport package.
#pragma once

#include <cstdio>
#include <string>
#include <utility>

#include "foundation/SkFile.h"
#include "foundation/String.h"

namespace oxu {

class InputDamage;

// The basic transport package of the model in `folder` titled `title`: the BTN line of the model's
// own name file `name_file` (may be empty), else of the MT3D name file beside it that reads the
// model's link file `link_file` (a path; may be empty) or of the only MT3D name file there, else
// "<title>.btn". It may not exist. `unit` gets the unit the name file opens it on (-1: none).
SkFile FindTransportPackage(const String& folder, const String& title, int* unit = nullptr,
                            const SkFile& name_file = SkFile(), const std::string& link_file = std::string());

// The records of a basic transport package opened on `unit` (-1: not known), read as MT3D reads
// them.
class TransportRecords {
 public:
  // Words that are no numbers in arrays whose values are kept are told to `damage` (null:
  // nothing is told), naming the package `source`.
  TransportRecords(FILE* file, int unit, InputDamage* damage = nullptr, std::string source = std::string())
      : file_(file), unit_(unit), damage_(damage), source_(std::move(source)) {}
  // The next record (line); false at the end of the file.
  bool next(std::string& line);
  // The heading lines, the sizes (which must be nlay x nrow x ncol; `species` gets NCOMP), the
  // units, options and layer types: the next record is the first array's control record.
  bool heading(int nlay, int nrow, int ncol, int& species, std::string& why);
  // One array of nrows x columns values with its control record (IREAD, CNSTNT, FMTIN): a
  // constant (0), rows under FMTIN (100, or the package's own unit), blocks (101), zones with
  // the zone of each cell under FMTIN (102), all values list-directed (103); any other unit
  // holds the values in a file of its own (`elsewhere` set, the values left as they are). The
  // values into `values` (null: passed over). False, with why, when the array cannot be read.
  bool array(int nrows, int columns, const char* name, double* values, std::string& why, bool* elsewhere = nullptr);

 private:
  bool listed(double* values, long long count, double multiplier, const char* name, std::string& why);
  bool rows(const std::string& format, int nrows, int columns, double* values, double multiplier, const char* name,
            std::string& why);
  FILE* file_;
  int unit_;
  InputDamage* damage_;
  std::string source_;
};

// Reads CINACT from the basic transport package `file` (opened on `unit`, -1: not known) of a
// grid of nlay x nrow x ncol cells, passing over its arrays as MT3D reads them. False, with why,
// when the package is not of that grid or cannot be read that far.
bool ReadTransportInactive(FILE* file, int nlay, int nrow, int ncol, double& cinact, std::string& why,
                           int unit = -1);

// What stands for a cell without transport (inactive, or dry in the flow model) among the
// concentrations of a model: its CINACT (unless 0, which cannot be told from a concentration of 0)
// and any marker beyond 1e29. Such a cell has no concentration.
struct TransportMarkers {
  bool known = false;
  double cinact = 0.0;
  bool operator()(double v) const;
  // What is taken for such a cell, for messages ("CINACT -999, a marker beyond 1e29 or a cell
  // marked inactive").
  std::string text() const;
};
// The markers of the model in `folder` titled `title` (FindTransportPackage with `name_file` and
// `link_file`), of a grid of nlay x nrow x ncol cells. `unread` tells a package that is there but cannot be read ("" otherwise).
TransportMarkers TransportMarkersOf(const String& folder, const String& title, int nlay, int nrow, int ncol,
                                    std::string& unread, const SkFile& name_file = SkFile(),
                                    const std::string& link_file = std::string());
// The marker a reader gives the value of a cell that its data set marks inactive.
constexpr double kInactiveConcentration = 1e30;

}  // namespace oxu
