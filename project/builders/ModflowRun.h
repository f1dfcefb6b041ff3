// MODFLOWbuilder::Run: one conversion of a GMS MODFLOW model, from the model's files to the last
// side file. Its steps live in files of their own: ModflowModel.cpp reads the model and builds
// the mesh, ModflowSteps.cpp writes the time steps, ModflowSideFiles.cpp the side files.
#pragma once

#include <future>
#include <memory>
#include <string>
#include <vector>

#include "converters/gms/GmsGridFiles.h"
#include "converters/output/NodeMesh.h"
#include "converters/HostHooks.h"
#include "converters/formats/FieldFile.h"
#include "converters/formats/SideFiles.h"
#include "converters/formats/StepNames.h"
#include "project/GMStoOXU.h"
#include "project/builders/ModflowBuilder.h"

namespace oxu::builders::modflow {

inline constexpr const char* kCannotOpen = "MODFLOW : Write_File - Cannot open %s for writing: %s.\n";
inline constexpr const char* kWho = "MODFLOW";

// The model's files as the project lists them.
struct ModelFiles {
  SkFile superfile;
  String superfile_dir;
  SkFile transport;  // porosity source: the .mts file, else the .ptk file
};

}  // namespace oxu::builders::modflow

// One conversion of a model: the state that lives from the model's files to the last side file,
// and the steps of the conversion, each a function of its own.
class MODFLOWbuilder::Run {
 public:
  Run(MODFLOWbuilder& b, GMStoOXU& owner) : b_(b), owner_(owner) {}
  bool write();

 private:
  // A time step's results as read: heads, face flows, storage and the budget's lists, whether
  // each file gave them, and what their reading said. Two in turn: the next step's are read on a
  // thread of their own while this step's are written.
  struct StepResults {
    SkArray<double> heads, face_flows, storage, drains, wells, constant_head, head_dep_bounds, river_leakage,
        evapotranspiration, recharge;
    bool heads_read = false, budget_read = false;
    // The budget file was read but gave the step no face flows or no storage: those it lacks are
    // written as 0 (never another step's).
    bool flows_missing = false;
    HeldMessages said;
  };
  enum class Files { kFound, kNone, kFailed };

  // The model's files as the project lists them (an HDF5 project's model file list, else the
  // builder's files); kNone when a text project names none (said).
  Files find_model_files();
  // The superfile and the name file it names; false after a reported failure.
  bool read_model();
  // The discretisation (with the porosity prompt) and basic package files; false after a
  // reported failure.
  bool read_grid();
  // The mesh: nodes, node elevations and head weights; false after a reported failure.
  bool build_mesh();
  // The output names and the model's time steps: their times, step keys and file names.
  void plan_outputs();
  // Opens the time-control and flow-data files and sizes the two step results; false after a
  // reported failure.
  bool open_outputs();
  // Reads step i into `r`, its messages held back: the heads on a thread of their own while the
  // budget is read. Face flows and storage that the step's budget does not give keep the step
  // before's.
  void read_step(int i, StepResults& r);
  void read_heads(int i, StepResults& r, HeldMessages& said);
  // Starts reading step i (on a thread of its own, or here when no thread can be had).
  void start_reading(int i);
  // Writes every step: its field file, its time-control line and its flow-data block. False
  // after a reported failure; the steps before it stay, named.
  bool write_steps();
  // Writes the field file of step i from its results, and its flow-data block.
  void write_step(int i, const StepResults& got, oxu::formats::FieldFileWriter& out);
  // The flow-data block's lists of a step (list rows whose cell lies outside the grid are left
  // out).
  void write_flow_lists(const StepResults& got);
  // Waits for the file of the next step not yet complete and names it in the time-control file;
  // false (reported) when it failed.
  bool step_complete();
  // Closes the flow-data and time-control files at the steps complete; when either could not
  // take them all, or could not be finished (each reported), the steps it lacks go, and the
  // conversion failed.
  bool finish_lists();
  // Ends the conversion after a failure at step `failed`: a later step in flight is dropped.
  bool end_early(int failed);
  // The side files; one that cannot be written is reported, the next one follows, and the
  // conversion counts as failed.
  bool write_side_files();

  bool centre(double cell, double& x, double& y, double& z) const {
    return b_.cell_center(grid_.elevations, x, y, z, grid_.col_edges, grid_.row_edges, cell, transform_);
  }
  double top(long long cell2d, int layer) const {
    return grid_.elevations[static_cast<std::size_t>(cell2d * (b_.nlayers + 1) + layer)];
  }
  int material(long long n) const {
    const std::vector<int>& ids = placement_.material_ids;
    if (ids.size() == 1) return ids[0];
    return n < static_cast<long long>(ids.size()) ? ids[static_cast<std::size_t>(n)] : 0;
  }

  MODFLOWbuilder& b_;
  GMStoOXU& owner_;
  oxu::builders::modflow::ModelFiles model_;
  oxu::gms::SuperfileValues placement_;
  oxu::gms::NameFileEntries named_;
  oxu::gms::DisGrid grid_;
  oxu::gms::BasStatus status_;
  bool transport_exists_ = false;       // the transport file gives the porosities
  std::vector<double> layer_porosity_;  // else the host is asked for each layer's
  oxu::CellGrid cells_;
  oxu::NodeMesh mesh_;
  Sk4X4Matrix transform_;

  bool compress_ = false;
  std::string folder_, general_, tcf_name_, flow_name_, por_name_, tcf_path_, flow_path_;
  int nsteps_ = 0;
  std::vector<double> step_times_;
  std::vector<StepKey> step_keys_;
  std::vector<std::string> step_names_, step_dates_;
  long long plane_ = 0, ncells_ = 0;

  oxu::formats::TextOut tcf_, flow_;
  std::unique_ptr<oxu::formats::TimeControlSteps> written_;  // the steps whose files are complete
  oxu::formats::ModflowStepFile step_file_;
  StepResults results_[2];
  std::future<void> reading_;
  // Two step files in turn: a step's file is finished and closed on a thread of its own while
  // the next step is made, so that at most two are open.
  oxu::formats::FieldFileWriter step_outs_[2];
  int opened_ = -1;  // the last step whose file was opened
};
