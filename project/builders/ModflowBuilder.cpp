// MODFLOWbuilder::Write_File: one pass over a GMS MODFLOW model. The grid and its mesh are read
// and built once; each time step then writes its field file (closed on a thread of its own while
// the next step is made, at most two open), its time-control line and its flow-data block, while
// the next step's heads and budget are read on threads of their own; the field file's cell rows
// and the flow-data block's storage rows are made in one pass and written side by side. The side
// files follow the last step.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <future>
#include <iterator>
#include <map>
#include <system_error>
#include <string>
#include <vector>

#include "converters/GmsGridFiles.h"
#include "converters/HeadRules.h"
#include "converters/Hdf5.h"
#include "converters/ModelPath.h"
#include "converters/NodeMesh.h"
#include "project/Builders.h"
#include "project/GMStoOXU.h"
#include "converters/HostHooks.h"
#include "converters/formats/FieldFile.h"
#include "converters/formats/SideFiles.h"
#include "converters/formats/StepNames.h"
#include "project/builders/BuilderSupport.h"

namespace {

const char* const kCannotOpen = "MODFLOW : Write_File - Cannot open %s for writing: %s.\n";
const char* const kWho = "MODFLOW";

// The model's files as the project lists them.
struct ModelFiles {
  SkFile superfile;
  String superfile_dir;
  SkFile transport;  // porosity source: the .mts file, else the .ptk file
};

void Classify(const SkFile& file, ModelFiles& m) {
  const String extension = file.GetFileExtension();
  if (extension == "mfs") {
    m.superfile = file;
    m.superfile_dir = file.GetDirectoryName();
  } else if (extension == "mts") {
    m.transport = file;
  } else if (extension == "ptk" && !m.transport.FileExists()) {
    m.transport = file;
  }
}

// Progress of the mesh build through the host's hooks: per node while elevations are
// interpolated, per layer while head weights are built.
class HookProgress : public oxu::MeshProgress {
 public:
  HookProgress(int nrow, int ncol, int nlay) : nrow_(nrow), ncol_(ncol), nlay_(nlay) {}
  void begin(oxu::MeshStage stage) override {
    if (stage == oxu::MeshStage::Elevations)
      GMS_StartProgress(0, static_cast<int>(static_cast<long long>(nrow_ + 1) * (ncol_ + 1) * nlay_));
    if (stage == oxu::MeshStage::Weights) GMS_StartProgress(0, nlay_);
  }
  void layer(oxu::MeshStage stage, int l) override {
    if (stage == oxu::MeshStage::Weights) GMS_SetProgress(l);
  }
  void node(oxu::MeshStage, long long n) override { GMS_SetProgress(static_cast<int>(n)); }

 private:
  int nrow_, ncol_, nlay_;
};

// An array with no elements.
void Empty(SkArray<double>& a) { a.SetDimensions(0, 1, 1, 1, 0.0); }

// Step numbers in increasing order as ranges: "3", "3-5", "2, 4-6".
std::string StepRanges(const std::vector<int>& steps) {
  std::string text;
  for (std::size_t i = 0; i < steps.size();) {
    std::size_t j = i;
    while (j + 1 < steps.size() && steps[j + 1] == steps[j] + 1) ++j;
    if (!text.empty()) text += ", ";
    text += std::to_string(steps[i]);
    if (j > i) text += "-" + std::to_string(steps[j]);
    i = j + 1;
  }
  return text;
}

}  // namespace

bool MODFLOWbuilder::Write_File() {
  report_status("%s\n", std::string(60, '_').c_str());
  report_status("Converting MODFLOW data to the TCF file format.\n\n");
  struct RunEnd {
    MODFLOWbuilder& b;
    ~RunEnd() { b.forget_result_files(); }
  } run_end{*this};
  if (converter == nullptr) return false;  // only the converter object runs its builders
  GMStoOXU& owner = *converter;

  // The model's files.
  ModelFiles model;
  const String project_folder = owner.project_file.GetDirectoryName();
  if (owner.hdf5_project) {
    if (owner.hdf5_group < 0) {
      report_status("Invalid Model Data.\n");
      return false;
    }
    owner.output_folder("MODFLOW");
    std::vector<std::string> names;
    std::string why;
    oxu::h5::StringLimits limits;
    limits.max_elements = 1 << 16;
    if (!oxu::h5::ReadStrings(owner.hdf5_group, "Model Files", names, limits, why)) {
      report_error("MODFLOW : Write_File - Cannot read the model file list: %s\n", why.c_str());
      return false;
    }
    for (const std::string& name : names) Classify(oxu::ResolveModelPath(project_folder, name.c_str()), model);
  } else {
    if (files.empty()) {
      report_status("Project contains no MODFLOW data, conversion complete.\n");
      return true;
    }
    owner.output_folder("MODFLOW");
    for (const String& f : files) {
      SkFile file;
      file.SetFile(f.c_str());
      Classify(file, model);
    }
  }

  // Superfile and name file. A superfile, discretisation or basic package file that cannot be
  // opened ends the conversion with a message (it would otherwise end silently, and the model
  // not converted would pass for converted).
  if (model.superfile.GetFilePath().GetLength() == 0) {
    report_error("MODFLOW : Write_File - The project names no superfile (.mfs).\n");
    return false;
  }
  // Missing, a folder or unreadable: the superfile reader would end without a word.
  if (const std::string why = oxu::builders::unreadable(model.superfile); !why.empty()) {
    report_error("MODFLOW : Write_File - Cannot open the superfile %s: %s.\n", model.superfile.DiskPath(), why.c_str());
    return false;
  }
  oxu::gms::SuperfileValues placement;
  if (!read_MFS(placement, model.superfile)) return false;
  oxu::gms::NameFileEntries named;
  if (!read_MFN(model.superfile_dir, named, placement.name_file)) return false;

  // The grid: discretisation (with the porosity prompt) and basic package files.
  oxu::gms::GridRules rules;
  rules.report = &oxu::Reporter::hooks();
  rules.texts.dis_open_failed = "MODFLOW : Write_File - Cannot open the discretisation file.\n";
  rules.texts.bas_open_failed = "MODFLOW : Write_File - Cannot open the basic package file.\n";
  rules.texts.bas_other_word = nullptr;
  rules.texts.periods_ended = "MODFLOW : Write_File - The discretisation file ends before its %d stress periods.\n";
  rules.texts.bas_no_free = "MODFLOW : Write_File - No FREE line in the basic package file %s.\n";
  rules.hdf5_arrays = true;
  rules.rows_from_top = y_direction == -1;
  const bool transport_exists = model.transport.FileExists();
  std::vector<double> layer_porosity;
  rules.after_heading = [&](int nlay, int, int) {
    if (transport_exists) return;
    layer_porosity.assign(static_cast<std::size_t>(nlay), 0.0);
    for (int l = 0; l < nlay; ++l) prompt_layer_porosity(l, &layer_porosity[static_cast<std::size_t>(l)]);
  };
  // A package file the name file names that cannot be read is said with its path and why.
  auto readable = [](const SkFile& file, const char* what) {
    if (file.GetFilePath().GetLength() == 0) return true;  // the reader says it is missing
    const std::string why = oxu::builders::unreadable(file);
    if (why.empty()) return true;
    report_error("MODFLOW : Write_File - Cannot open the %s %s: %s.\n", what, file.DiskPath(), why.c_str());
    return false;
  };
  oxu::gms::DisGrid grid;
  if (!readable(named.dis_file, "discretisation file")) return false;
  if (oxu::gms::ReadDis(named.dis_file, rules, grid) != oxu::gms::DisStage::kComplete) return false;
  nlayers = grid.nlay, nrows = grid.nrow, ncols = grid.ncol;

  oxu::gms::BasGrid bas_grid;
  bas_grid.nlay = nlayers, bas_grid.nrow = nrows, bas_grid.ncol = ncols;
  bas_grid.col_edges = &grid.col_edges;
  bas_grid.row_edges = &grid.row_edges;
  bas_grid.rot_z = placement.rot_z, bas_grid.origin_x = placement.origin_x, bas_grid.origin_y = placement.origin_y;
  bas_grid.inside = [&owner](double x, double y) { return owner.inside_extents(x, y); };
  oxu::gms::BasStatus status;
  if (!readable(named.bas6_file, "basic package file")) return false;
  if (oxu::gms::ReadBas6(named.bas6_file, rules, bas_grid, status) != oxu::gms::BasResult::kDone) return false;

  // The mesh: nodes, node elevations and head weights.
  oxu::CellGrid cells;
  cells.nrow = nrows, cells.ncol = ncols, cells.nlay = nlayers;
  cells.col_edges = grid.col_edges.data();
  cells.row_edges = grid.row_edges.data();
  cells.status = status.status.data();
  cells.status_cell = nlayers, cells.status_layer = 1, cells.status_count = status.status.size();
  cells.elev = grid.elevations.data();
  cells.elev_cell = nlayers + 1, cells.elev_surface = 1, cells.elev_count = grid.elevations.size();
  oxu::NodeMesh mesh;
  HookProgress progress(nrows, ncols, nlayers);
  if (!mesh.build(cells, &progress)) {
    report_error("MODFLOW : Write_File - Cannot build the mesh: %s.\n", mesh.error().c_str());
    return false;
  }

  // Outputs.
  const bool compress = owner.compress;
  const std::string folder = owner.output_folder("MODFLOW");
  const std::string general = owner.use_subfolders ? owner.output_folder("GENERAL") : folder;
  const std::string title = oxu::LowerCase(model.superfile.GetFileTitle().c_str());
  const std::string tcf_name = "mod_" + title + ".tcf";
  const std::string flow_name = compress ? "flow_data.dwz" : "flow_data.dwr";
  const std::string por_name = "mod_" + title + ".por";
  const std::string tcf_path = GMStoOXU::output_path(folder, tcf_name);
  const std::string flow_path = GMStoOXU::output_path(folder, flow_name);
  const int nsteps = grid.total_steps;
  std::vector<double> step_times;
  std::vector<StepKey> step_keys;
  std::vector<std::string> step_names;
  {
    double elapsed = 0.0;
    std::size_t period = 0;
    int step_in_period = 0;
    for (int i = 0; i < nsteps; ++i) {
      while (period < grid.periods.size() && step_in_period >= grid.periods[period].nstp) ++period, step_in_period = 0;
      const oxu::gms::Period& p = grid.periods[period];
      ++step_in_period;
      elapsed += p.length / p.nstp;
      step_times.push_back(elapsed);
      step_keys.push_back(StepKey{static_cast<int>(period) + 1, step_in_period, static_cast<float>(elapsed)});
    }
    for (const std::string& text : oxu::formats::step_time_texts(step_times, 3))
      step_names.push_back("mod_" + title + "_" + text + (compress ? ".efz" : ".eff"));
  }
  oxu::formats::TextOut tcf, flow;
  if (!tcf.open(tcf_path, false)) {
    report_error(kCannotOpen, tcf_path.c_str(), tcf.reason().c_str());
    return false;
  }
  if (!flow.open(flow_path, compress)) {
    report_error(kCannotOpen, flow_path.c_str(), flow.reason().c_str());
    return false;
  }
  oxu::formats::write_grid_header(tcf, placement.rot_z, placement.origin_x, placement.origin_y,
                                  placement.time_units.c_str());
  // Mark n of the flow-data file stands after the blocks of the first n steps.
  flow.mark();
  oxu::formats::TimeControlSteps written(tcf);  // the steps whose files are complete

  const long long plane = static_cast<long long>(nrows) * ncols;
  const long long ncells = plane * nlayers;
  // A time step's results as read: heads, face flows, storage and the budget's lists, whether
  // each file gave them, and what their reading said. Two in turn: the next step's are read on a
  // thread of their own while this step's are written.
  struct StepResults {
    SkArray<double> heads, face_flows, storage, drains, wells, constant_head, head_dep_bounds, river_leakage,
        evapotranspiration, recharge;
    bool heads_read = false, budget_read = false;
    // The budget file was read but gave the step no face flows or no storage: those of the step
    // before stand.
    bool flows_carried = false;
    HeldMessages said;
  };
  StepResults results[2];
  for (StepResults& r : results) {
    r.heads.SetDimensions(static_cast<int>(ncells), 1, 1, 1, 0.0);
    r.face_flows.SetDimensions(static_cast<int>(ncells), 1, 3, 0.0);
    r.storage.SetDimensions(static_cast<int>(ncells), 1, 1, 0.0);
    if (r.heads.count() != ncells || r.face_flows.count() != ncells * 3 || r.storage.count() != ncells) {
      report_error("MODFLOW : Write_File - Not enough memory for %lld cells.\n", ncells);
      return false;
    }
  }
  auto top = [&](long long cell2d, int layer) { return grid.elevations[cell2d * (nlayers + 1) + layer]; };
  auto material = [&](long long n) {
    const std::vector<int>& ids = placement.material_ids;
    if (ids.size() == 1) return ids[0];
    return n < static_cast<long long>(ids.size()) ? ids[static_cast<std::size_t>(n)] : 0;
  };

  // Node rows and cell rows are made side by side into a file's text. Both in ranges of the
  // items of a dozen-byte line: the cell ranges (with the flow file's storage rows beside them)
  // then hold about 1 MB of text; ranges sized for the cell rows' 60 bytes made the conversion of
  // a 27 GB model markedly slower.
  const std::size_t node_grain = oxu::formats::range_rows(mesh.total_nodes(), ncols + 1);
  const std::size_t cell_grain = oxu::formats::range_rows(mesh.cell_rows() * ncols, ncols);
  const std::size_t cell_rows = static_cast<std::size_t>(mesh.cell_rows());
  const Sk4X4Matrix transform =
      placement_transform(placement.rot_z, placement.origin_x, placement.origin_y, placement.origin_z);

  oxu::formats::ModflowStepFile step_file;
  step_file.generalPrefix = owner.use_subfolders;
  step_file.units = placement.length_units.c_str();
  step_file.porosityName = por_name;
  step_file.nnodes = static_cast<int>(mesh.active_nodes());
  step_file.activePerLayer = status.active;

  prepare_result_files();
  // Reads step i into `r`, its messages held back: the heads on a thread of their own while the
  // budget is read. The arrays read_CCF fills are r's while it reads; face flows and storage that
  // the step's budget does not give keep the step before's.
  auto read_heads = [&](int i, StepResults& r, HeldMessages& said) {
    HoldMessages hold(said);
    r.heads_read = read_HED(r.heads, step_keys[static_cast<std::size_t>(i)], grid.elevations, named.heads_file);
    if (!r.heads_read) {
      // No head of the step was read: its cells are written as inactive.
      report_status("Unable to read head file %s", named.heads_file.DiskPath());
      std::fill(r.heads.data, r.heads.data + ncells, static_cast<double>(oxu::kInactiveHead));
    }
  };
  auto read_step = [&](int i, StepResults& r) {
    HeldMessages heads_said;
    std::future<void> heads;
    try {
      heads = std::async(std::launch::async, read_heads, i, std::ref(r), std::ref(heads_said));
    } catch (const std::system_error&) {
      read_heads(i, r, heads_said);
    }
    HeldMessages budget_said;
    {
      HoldMessages hold(budget_said);
      SkArray<double>* const mine[] = {&face_flows, &storage, &drains, &wells, &constant_head, &river_leakage,
                                       &evapotranspiration, &recharge};
      SkArray<double>* const its[] = {&r.face_flows, &r.storage, &r.drains, &r.wells, &r.constant_head,
                                      &r.river_leakage, &r.evapotranspiration, &r.recharge};
      for (std::size_t k = 0; k < std::size(mine); ++k) mine[k]->swap(*its[k]);
      for (SkArray<double>* list : {&drains, &wells, &constant_head, &r.head_dep_bounds, &river_leakage,
                                    &evapotranspiration, &recharge})
        Empty(*list);
      r.budget_read = read_CCF(r.head_dep_bounds, step_keys[static_cast<std::size_t>(i)], named.budget_file);
      for (std::size_t k = 0; k < std::size(mine); ++k) mine[k]->swap(*its[k]);
    }
    r.flows_carried = false;
    if (i > 0) {
      const StepResults& before = results[(i - 1) % 2];
      bool carried = false;
      for (int face = 0; face < 3; ++face) {
        if (r.budget_read && ccf_arrays_read[face]) continue;
        carried = true;
        for (long long n = 0; n < ncells; ++n) r.face_flows.data[n * 3 + face] = before.face_flows.data[n * 3 + face];
      }
      if (!r.budget_read || !ccf_arrays_read[3]) {
        carried = true;
        std::copy(before.storage.data, before.storage.data + ncells, r.storage.data);
      }
      r.flows_carried = carried && r.budget_read;
    }
    if (heads.valid()) heads.get();
    r.said.messages = std::move(heads_said.messages);
    for (auto& m : budget_said.messages) r.said.messages.push_back(std::move(m));
  };
  // Step 0 is read before the loop; each later one while the step before it is written (or here,
  // when no thread can be had). A return waits for the reading in flight.
  std::future<void> reading;
  auto start_reading = [&](int i) {
    try {
      reading = std::async(std::launch::async, read_step, i, std::ref(results[i % 2]));
    } catch (const std::system_error&) {
      read_step(i, results[i % 2]);
    }
  };
  if (nsteps > 0) start_reading(0);

  // Two step files in turn: a step's file is finished and closed on a thread of its own while the
  // next step is made, so that at most two are open. A step is named in the time-control file
  // once its file is complete. A step that cannot be written ends the conversion: the steps
  // before it stay, named in the time-control file, whose blocks the flow-data file keeps (when
  // that file could not take them all, the steps it lacks go too); the file of a later step in
  // flight is dropped, and no side file is written.
  oxu::formats::FieldFileWriter step_outs[2];
  std::vector<std::string> step_dates(static_cast<std::size_t>(nsteps));
  int opened = -1;                         // the last step whose file was opened
  // Waits for the file of the next step not yet complete; false (reported) when it failed.
  auto step_complete = [&]() {
    const std::size_t k = written.size();
    if (!oxu::builders::close_output(step_outs[k % 2], kWho)) return false;
    written.add(step_dates[k], step_names[k], GMStoOXU::output_path(folder, step_names[k]));
    return true;
  };
  // Closes the flow-data and time-control files at the steps complete; when either could not
  // take them all, or could not be finished (each reported), the steps it lacks go, and the
  // conversion failed.
  auto finish_lists = [&]() {
    const std::size_t steps = written.size();
    const long long named = written.finish(steps, &flow);
    bool said = false;
    for (oxu::formats::TextOut* out : {&flow, &tcf}) {
      if (out->error().empty()) continue;
      report_error("MODFLOW : Write_File - Cannot write %s.\n", out->error().c_str());
      said = true;
    }
    if (named != static_cast<long long>(steps) && !said)
      report_error("MODFLOW : Write_File - Cannot write %s: it names %lld of the %zu steps written.\n",
                   tcf_path.c_str(), std::max(named, 0LL), steps);
    return named == static_cast<long long>(steps) && !said;
  };
  // Ends the conversion after a failure at step `failed`: a later step in flight is dropped.
  auto end_early = [&](int failed) {
    if (failed + 1 <= opened) step_outs[(failed + 1) % 2].discard();
    finish_lists();
    return false;
  };
  // The steps (1-based) whose budget gave no flows of their own: they take those of the step
  // before (a model may save its budget at some steps only).
  std::vector<int> carried_steps;
  GMS_StartProgress(0, nsteps);
  for (int i = 0; i < nsteps; ++i) {
    GMS_SetProgress(i + 1);
    const double elapsed = step_times[static_cast<std::size_t>(i)];

    const std::string& name = step_names[static_cast<std::size_t>(i)];
    report_status("   %s\n", name.c_str());
    if (reading.valid()) reading.get();
    StepResults& got = results[i % 2];
    got.said.say();
    if (got.flows_carried) carried_steps.push_back(i + 1);
    const SkArray<double>& heads = got.heads;
    // Neither file can be read (each said): a step file would declare node and cell data and
    // hold none, so the model is not converted.
    if (!got.heads_read && !got.budget_read) {
      report_error("MODFLOW : Write_File - Neither the head file %s nor the budget file %s can be read; no step "
                   "file is written.\n",
                   named.heads_file.DiskPath(), named.budget_file.DiskPath());
      while (static_cast<int>(written.size()) < i)
        if (!step_complete()) return end_early(static_cast<int>(written.size()));
      return end_early(i);
    }
    if (i + 1 < nsteps) start_reading(i + 1);
    const std::string path = GMStoOXU::output_path(folder, name);
    oxu::formats::FieldFileWriter& out = step_outs[i % 2];
    // The file of two steps back is whole before this one opens.
    if (i >= 2 && !step_complete()) return end_early(i - 2);
    if (!out.open(path, compress)) {
      report_error(kCannotOpen, path.c_str(), out.reason().c_str());
      if (i >= 1 && !step_complete()) return end_early(i - 1);
      return end_early(i);
    }
    opened = i;
    const std::string date = oxu::formats::step_date_text(placement.ref_time, elapsed, placement.time_units.c_str());
    step_dates[static_cast<std::size_t>(i)] = date;

    oxu::formats::write_modflow_step_definitions(out, step_file);
    out.line("NODE_DATA_START");
    if (got.heads_read) {
      out.ranges(static_cast<std::size_t>(mesh.node_rows()), node_grain, [&](std::size_t first, std::size_t end, oxu::formats::TextOut& part) {
        mesh.for_each_active_node_in_rows(static_cast<long long>(first), static_cast<long long>(end),
                                          [&](int, int, int, int, long long node) {
          part.lf_end(mesh.weighted(node, [&](int cell) { return heads.data[cell]; }, [](double v) { return v == -999.0; }));
        });
      });
    }

    out.line("CELL_DATA_START");

    // The step's flow-data block: list rows whose cell lies outside the grid are left out.
    oxu::formats::write_flow_step(flow, nsteps == 1, date);
    double x = 0, y = 0, z = 0;
    auto centre = [&](double cell) {
      return cell_center(grid.elevations, x, y, z, grid.col_edges, grid.row_edges, cell, transform);
    };
    auto lists = [&](const char* section, SkArray<double>& a) {
      flow.line(section);
      if (a.data == nullptr || a.nv < 2) return;
      const std::size_t columns = static_cast<std::size_t>(a.nv);
      for (int row = 0; row < a.ni; ++row) {
        const double* v = a.data + static_cast<std::size_t>(row) * columns;
        const double cell = v[0] - 1.0;
        if (!(cell >= 0.0 && cell < static_cast<double>(ncells)) || !centre(cell)) continue;
        oxu::formats::write_flow_row(flow, x, y, z, std::span<const double>(v + 1, columns - 1));
      }
    };
    auto rates = [&](const char* section, SkArray<double>& a) {
      flow.line(section);
      if (a.data == nullptr || a.nv != 2) return;
      for (int row = 0; row < a.ni; ++row) {
        const double* v = a.data + static_cast<std::size_t>(row) * 2;
        if (!(v[1] > 0.0) || !(v[0] >= 0.0 && v[0] < static_cast<double>(ncells)) || !centre(v[0])) continue;
        oxu::formats::write_flow_row(flow, x, y, z, std::span<const double>(v + 1, 1));
      }
    };
    lists("DRAINS", got.drains);
    lists("WELLS", got.wells);
    lists("CONSTANT_HEAD", got.constant_head);
    lists("GENERAL_HEAD", got.head_dep_bounds);
    lists("RIVER_LEAKAGE", got.river_leakage);
    rates("RECHARGE", got.recharge);
    rates("ET", got.evapotranspiration);
    flow.line("STORAGE");

    // The step file's cell rows (when the budget was read) and the flow-data block's storage rows
    // are made in one pass over the cells, and the two files written side by side.
    auto cell_row = [&](oxu::formats::TextOut& part, int layer, int r, int c, long long n) {
      const long long cell2d = static_cast<long long>(r) * ncols + c;
      const double bottom = top(cell2d, layer + 1);
      const double head = heads.data[n];
      const double* flows = got.face_flows.data + n * 3;
      const double values[6] = {head == -888.0 ? bottom : head, flows[0], flows[1], flows[2], top(cell2d, layer),
                                bottom};
      oxu::formats::write_modflow_cell_row(part, step_file, values, material(n));
    };
    auto storage_row = [&](oxu::formats::TextOut& part, long long n) {
      double cx = 0, cy = 0, cz = 0;
      if (got.storage.data[n] != 0.0 &&
          cell_center(grid.elevations, cx, cy, cz, grid.col_edges, grid.row_edges, static_cast<double>(n), transform))
        oxu::formats::write_flow_row(part, cx, cy, cz, std::span<const double>(got.storage.data + n, 1));
    };
    auto rows_of = [&](std::size_t first, std::size_t end, auto row) {
      mesh.for_each_active_cell_in_rows(cells, static_cast<long long>(first), static_cast<long long>(end), row);
    };
    if (got.budget_read) {
      oxu::formats::TextOut::ranges(out, flow, cell_rows, cell_grain,
                                    [&](std::size_t first, std::size_t end, oxu::formats::TextOut& cell_part,
                                        oxu::formats::TextOut& storage_part) {
        rows_of(first, end, [&](int layer, int r, int c, long long n) {
          cell_row(cell_part, layer, r, c, n);
          storage_row(storage_part, n);
        });
      });
    } else {
      flow.ranges(cell_rows, cell_grain, [&](std::size_t first, std::size_t end, oxu::formats::TextOut& part) {
        rows_of(first, end, [&](int, int, int, long long n) { storage_row(part, n); });
      });
    }
    flow.mark();
    out.close_later();
  }

  while (static_cast<int>(written.size()) < nsteps)
    if (!step_complete()) return end_early(static_cast<int>(written.size()));
  if (!carried_steps.empty())
    report_status("The budget file %s holds no flows of its own at %s %s: each takes those of the last step "
                  "before it that has them.\n",
                  named.budget_file.DiskPath(), carried_steps.size() == 1 ? "step" : "steps",
                  StepRanges(carried_steps).c_str());
  // The flow-data file first: when it could not take every step's block, the conversion ends at
  // the first step it lacks.
  if (!finish_lists()) return false;
  report_status("   %s", tcf_name.c_str());
  report_status("   %s", flow_name.c_str());

  // Side files: one that cannot be written is reported, the next one follows, and the conversion
  // counts as failed.
  bool sides_written = true;
  auto side = [&](const std::string& in, const std::string& name, auto write) {
    oxu::formats::TextOut out;
    const std::string path = GMStoOXU::output_path(in, name);
    if (!out.open(path, compress)) {
      report_error(kCannotOpen, path.c_str(), out.reason().c_str());
      sides_written = false;
      return;
    }
    write(out);
    if (!oxu::builders::close_output(out, kWho)) {
      sides_written = false;
      return;
    }
    report_status("   %s", name.c_str());
  };
  side(general, "node_coordinates.xyz", [&](oxu::formats::TextOut& out) {
    const oxu::GridTransform transform(placement.rot_z, placement.origin_x, placement.origin_y, 0.0);
    out.line("# GMStoOXU generated node coordinates file");
    mesh.for_each_active_node([&](int, int, int r, int c, long long node) {
      double x = mesh.x(c), y = mesh.y(r), z = mesh.z(node);
      transform.apply(x, y, z);
      oxu::formats::write_node_coordinate_row(out, x, y, z);
    });
    out.end();
  });
  side(general, "geo_layers.nd", [&](oxu::formats::TextOut& out) {
    out.line("# GMStoOXU generated geo_layer data file");
    for (int l = 0; l < nlayers; ++l)
      for (long long k = 0; k < 2LL * mesh.active_count(l); ++k) out.d(l).end();
  });
  side(general, "elevations.nd", [&](oxu::formats::TextOut& out) {
    out.line("# GMStoOXU generated elevation data file");
    mesh.for_each_active_node([&](int, int, int, int, long long node) { out.lf(mesh.z(node)).end(); });
  });
  side(general, "connectivity.conn", [&](oxu::formats::TextOut& out) {
    out.line("# GMStoOXU generated cell connectivity file");
    mesh.for_each_active_cell(cells, [&](int layer, int r, int c, long long) {
      int nodes[8];
      mesh.cell_nodes(layer, r, c, nodes);
      oxu::formats::write_connectivity_row(out, nodes, oxu::formats::ConnRow::BlankBetween);
    });
  });
  SkArray<double> porosity(static_cast<int>(ncells), 1, 1, 1, 0.0);
  if (transport_exists) {
    read_POR(porosity, model.transport);
  } else if (porosity.count() == ncells) {
    for (int l = 0; l < nlayers && static_cast<std::size_t>(l) < layer_porosity.size(); ++l)
      for (long long i = 0; i < plane; ++i) porosity.data[l * plane + i] = layer_porosity[static_cast<std::size_t>(l)];
  }
  side(folder, por_name, [&](oxu::formats::TextOut& out) {
    out.line("# GMStoOXU generated cell porosity value file");
    mesh.for_each_active_cell(cells, [&](int, int, int, long long n) {
      out.lf(porosity.count() == ncells ? porosity.data[n] : 0.0).end();
    });
  });
  return sides_written;
}
