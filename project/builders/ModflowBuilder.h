// MODFLOWbuilder: converts the MODFLOW model of a GMS project (text or HDF5) into one field
// file per time step, a time-control file, the side files of the GENERAL folder and a
// flow-data file. The superfile, name file, grid and porosity readers are the shared ones of
// the model converter classes, given this builder's messages; the binary head and budget files
// are indexed once per run and each step reads its records straight from the index.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "converters/gms/GmsIndexFiles.h"
#include "foundation/Sk4X4Matrix.h"
#include "foundation/SkArray.h"
#include "foundation/SkFile.h"
#include "project/FileBuilder.h"

class SkFileReader;

namespace oxu {
class NodeMesh;
}

class MODFLOWbuilder : public FileBuilder {
 public:
  MODFLOWbuilder();
  ~MODFLOWbuilder() override;

  bool Write_File() override;
  // Forgets the grid and directions of an earlier conversion.
  void start_run();

  // Asks the host for the porosity of a layer (shown 1-based); 0.0 without a prompt hook.
  bool prompt_layer_porosity(int layer, double* value);

  // The superfile: fills `values` (seeded by the caller) and the three direction members, which
  // only a "-x", "-y" or "-z" word changes. False when the file cannot be opened (silently) or
  // an "ORIG", "ROTZ" or "REFTIME" line lacks a number (reported).
  bool read_MFS(oxu::gms::SuperfileValues& values, SkFile superfile);
  // The name file: the discretisation and basic package files beside it, the binary head and
  // budget files in `superfile_dir`. False only when the name file does not exist (reported).
  bool read_MFN(const String& superfile_dir, oxu::gms::NameFileEntries& entries, SkFile name_file);
  // Passes over `nlines` lines and then over at least `nwords` words of an open reader.
  bool skip(SkFileReader& reader, int nwords, int nlines);

  // Heads of the records at `time` into `heads` (one per cell); a head of exactly -888.0 takes
  // the cell's bottom elevation from `layer_elevations` (cell * (nlayers + 1) + surface). A layer
  // of which the file holds no record at `time` is inactive (-999.0, said). False when the file
  // cannot be opened or is no head file.
  bool read_HED(SkArray<double>& heads, float time, const std::vector<double>& layer_elevations, SkFile heads_file);
  // A time step as the head and budget files name it: stress period and time step (from 1; 0:
  // not known) and time. Its records are those of its period and step where the file holds any
  // (those of its time among them, when some are), those of its time where it holds none; so
  // steps of one time (a period of no length, times alike in single precision) each read their
  // own.
  struct StepKey {
    int kper = 0, kstp = 0;
    float time = 0.0f;
  };
  // read_HED and read_CCF of the records of `step`.
  bool read_HED(SkArray<double>& heads, const StepKey& step, const std::vector<double>& layer_elevations,
                SkFile heads_file);
  // The budget terms of the records at `time`; "HEAD DEP BOUNDS" goes to `general_head`. False
  // when the file cannot be opened or is no budget file. Face flows and storage that the step
  // does not give keep what they held; `ccf_arrays_read` tells which it gave.
  bool read_CCF(SkArray<double>& general_head, float time, SkFile budget_file);
  bool read_CCF(SkArray<double>& general_head, const StepKey& step, SkFile budget_file);
  // Porosities of the transport file (.mts through its BTN file, or .ptk) into `porosity`.
  bool read_POR(SkArray<double>& porosity, SkFile source);

  // True when one of the up to four cells around node (row r, column c) has status 1 in layer
  // L; `cell_status` holds cell (r * ncols + c) of layer L at (r * ncols + c) * nlayers + L.
  bool node_active(const std::vector<int>& cell_status, int& r, int& c, int& L);
  // The world coordinates of the centre of a cell (its number truncated; below 0 gives cell 0).
  // False, with the outputs untouched, for a number past the grid's last cell.
  bool cell_center(const std::vector<double>& layer_elevations, double& x, double& y, double& z,
                   const std::vector<double>& col_edges, const std::vector<double>& row_edges, double cell,
                   double rotation_z, double origin_x, double origin_y, double origin_z);
  // The same with the placement's transform made once (placement_transform()); reads only, so
  // that rows of cells can be placed on several threads.
  bool cell_center(const std::vector<double>& layer_elevations, double& x, double& y, double& z,
                   const std::vector<double>& col_edges, const std::vector<double>& row_edges, double cell,
                   const Sk4X4Matrix& transform) const;
  // The rotation about z (degrees) and the translation that place the grid in the world.
  static Sk4X4Matrix placement_transform(double rotation_z, double origin_x, double origin_y, double origin_z);

  // The superfile (as found on disk) whose name file and grid files this run read through to
  // their end or to the damage that stopped them, all told ("": none); whether that damage
  // stopped the conversion before its mesh was built.
  std::string grid_read;
  bool grid_stopped = false;

  int y_direction = 1;
  int z_direction = 1;
  int x_direction = 1;
  int nrows = 0, ncols = 0, nlayers = 0;
  SkArray<double> river_leakage, constant_head, head_dep_bounds, face_flows, drains, wells, evapotranspiration,
      recharge, storage;
  // Which of the three face flows (right, front, lower) and storage the last read_CCF filled.
  bool ccf_arrays_read[4] = {false, false, false, false};

 private:
  // One conversion of a model, step by step (Write_File).
  class Run;
  struct ResultIndexes;
  // Drops the head and budget indexes (and closes their files) at the end of a run.
  void forget_result_files();
  // Makes the (empty) indexes before a run, so that the head and budget files can then be read
  // on two threads at once.
  void prepare_result_files();
  // The head and budget indexes of the current run, built on first use.
  std::unique_ptr<ResultIndexes> indexes_;
};
