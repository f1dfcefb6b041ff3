// Generator of GMS MODFLOW models for tests and benchmarks: the superfile, the GMS name file,
// the discretisation and basic package files (arrays as INTERNAL lines, CONSTANT lines or HDF5
// lines into an array file), the binary head file and a compact budget file, written straight
// to disk so that large models need no memory beyond one layer. Project files that name the
// model (a text project, or an HDF5 project with a MODFLOW solution) are written beside it.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace oxu::fixtures {

enum class ModflowArrays { kInternal, kConstant, kHdf5 };

struct ModflowModel {
  std::string folder;
  std::string title = "model";
  int nlay = 1, nrow = 1, ncol = 1;
  // (length, steps) of each stress period.
  std::vector<std::pair<double, int>> periods = {{1.0, 1}};
  double col_width = 10.0, row_width = 20.0;
  ModflowArrays arrays = ModflowArrays::kInternal;
  // Status of cell (L * nrow + r) * ncol + c; empty: every cell 1. Not used with kConstant.
  std::vector<int> status;
  // Lines of the superfile after its NAME line.
  std::string superfile_lines = "IJK -y\nORIG 0 0 0\nROTZ 0\nUNITS ft d\nREFTIME 0 0 2000 1 1 0 0 0\nDMAT 4\n";
  // HNOFLO, the line after the statuses in the basic package file.
  std::string hnoflo = "-999.0";
  bool heads = true;
  // Head of cell n at 1-based step s; empty: ModflowHead.
  std::function<double(int s, long long n)> head;
  bool budget = true;
  // With budget: the two face flows besides the right face, and storage.
  bool all_faces = true;
  // Budget value of cell n of a face (0 right, 1 front, 2 lower, 3 storage) at 1-based step s;
  // empty: ModflowFlow.
  std::function<double(int s, int face, long long n)> flow;
  // A time written into a record header of 1-based step s in place of `written`: `field` is
  // "PERTIM" or "TOTIM" of a head record (face -1), or "DELT", "PERTIM" or "TOTIM" of the budget
  // record of a face (as above); empty: every time as written (DELT 1, the others the step's time).
  std::function<double(int s, int face, const std::string& field, double written)> header_time;
};

// Elevation of surface k (0 the model top) of every cell: 100 - 10 k.
double ModflowSurface(int k);
// Head of cell n (numbered (L * nrow + r) * ncol + c) at 1-based step s.
double ModflowHead(int s, long long n);
// Budget values of step s: right face s, front face 2 s, lower face 3 s; storage s on cells
// with an odd number, 0 on the others.
double ModflowFlow(int s, int face, long long n);

// Elapsed time of every step (single precision as MODFLOW keeps it).
std::vector<float> ModflowStepTimes(const ModflowModel& model);

// Writes the model; the path of its superfile, or "" when something could not be written.
std::string WriteModflowModel(const ModflowModel& model);

// A text project naming the files (each line "MODFLOW <name>", "MT3DSOL <name>.mts" or "PTK
// <name>.ptk"); false when it cannot be written.
bool WriteModflowTextProject(const std::string& path, const std::vector<std::string>& names);
// An HDF5 project whose MODFLOW solution lists the files in "Model Files/Model Files".
bool WriteModflowHdf5Project(const std::string& path, const std::vector<std::string>& names);

// Writes the bytes as the whole file; false when it cannot be written.
bool WriteFileBytes(const std::string& path, const std::string& bytes);

}  // namespace oxu::fixtures
