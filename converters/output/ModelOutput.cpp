// write_to_OXU: the converted file set of a model that a project reader left in the factory.
// The mesh is built once; then each time step gets its field file (closed before the next step
// begins), its time-control line and its flow-data sections; the side files follow the last step.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "converters/ConverterFactory.h"
#include "converters/HostHooks.h"
#include "converters/output/ModelOutput.h"
#include "converters/ModelPath.h"
#include "converters/Reporter.h"
#include "converters/TimeUnits.h"
#include "foundation/ParallelTasks.h"
#include "converters/formats/StagedFile.h"
#include "converters/formats/StepNames.h"

namespace oxu {

namespace {

// The console lines of the mesh stages.
class ConsoleProgress : public MeshProgress {
 public:
  void begin(MeshStage stage) override {
    switch (stage) {
      case MeshStage::Nodes: std::printf("Setting node values\t\t\t\t\t\t\t\t\t\t\t\t\t\r"); break;
      case MeshStage::SurfaceGrid: std::printf("interp2D\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\r"); break;
      case MeshStage::Elevations: std::printf("project 2d\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\r"); break;
      case MeshStage::CellGrid: std::printf("interp 3d\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\r"); break;
      case MeshStage::Weights: std::printf("project 3d\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\r"); break;
    }
  }
};

}  // namespace

void print_cannot_open(const std::string& path, const TextOut& out) {
  Reporter::console().error("MODFLOW : Write_File - Cannot open %s for writing: %s.\n", path.c_str(),
                            out.reason().c_str());
}

}  // namespace oxu

double ConverterFactory::step_days_per_unit(const char* writer, const std::string& unit) {
  double days = 1.0;
  if (oxu::ModelTimeUnitDays(unit.c_str(), days)) return days;
  const bool told = !time_units_told.insert(unit).second;
  const std::string file = unit == time_units.c_str() ? time_units_file : std::string();
  if (unit.empty() || unit == "undefined" || told)
    std::printf("%s : Write_File - Unknown time unit [%s], counted as days.\n", writer, unit.c_str());
  else if (file.empty())
    oxu::Reporter::console().error("%s : Write_File - Unknown time unit [%s], counted as days.\n", writer,
                                   unit.c_str());
  else
    oxu::Reporter::console().error("%s : Write_File - Unknown time unit [%s] in [%s], counted as days.\n", writer,
                                   unit.c_str(), file.c_str());
  return 1.0;
}

namespace oxu {

void ModelOutput::porosity_defaults() {
  if (f_.por_file.FileExists() || !f_.out_porosity) return;
  Sk1DArray<double>& p = f_.layer_porosity;
  const int n = p.size, nlay = f_.nlay;
  if (nlay < 0) return;
  if (n == 0) {
    std::printf("Porosity has not been set, using 0.0 for all [%d] layers\n", nlay);
    p.set_size(nlay, 0.0);
  } else if (n < nlay && n == 1) {
    const double value = p.data[0];
    std::printf("Porosity set to %f for all [%d] layers\n", value, nlay);
    p.set_size(nlay, value);
  } else if (n < nlay) {
    std::printf("Default Porosity does not equal the number of layers repeating last value for remaining layers\n");
    p.resize(nlay, p.data[n - 1]);
  } else if (n > nlay) {
    std::printf("Default Porosity contains more values than layers, using only first %d values.\n", nlay);
    p.resize(nlay, p.fill);
  }
}

bool ModelOutput::make_grid() {
  ConverterFactory& f = f_;
  grid_.nrow = f.nrow, grid_.ncol = f.ncol, grid_.nlay = f.nlay;
  std::string problem;
  const long long cells2d = static_cast<long long>(f.nrow) * f.ncol;
  if (f.nrow >= 1 && f.ncol >= 1 && f.nlay >= 1) {
    if (f.col_edges.size < f.ncol + 1LL || f.row_edges.size < f.nrow + 1LL)
      problem = "the cell boundaries do not cover the grid";
    else if (f.ibound.data == nullptr || f.ibound.ni < cells2d || f.ibound.nv < f.nlay)
      problem = "the cell status does not cover the grid";
    else if (f.elevations.data == nullptr || f.elevations.ni < cells2d || f.elevations.nv < f.nlay + 1LL)
      problem = "the elevations do not cover the grid";
  }
  if (problem.empty()) {
    grid_.col_edges = f.col_edges.data;
    grid_.row_edges = f.row_edges.data;
    grid_.status = f.ibound.data;
    grid_.status_cell = f.ibound.nv, grid_.status_layer = 1;
    grid_.status_count = static_cast<std::size_t>(f.ibound.count());
    grid_.elev = f.elevations.data;
    grid_.elev_cell = f.elevations.nv, grid_.elev_surface = 1;
    grid_.elev_count = static_cast<std::size_t>(f.elevations.count());
    ConsoleProgress progress;
    // The weights are worked out by the first step's node rows, while the step is written.
    if (mesh_.build(grid_, &progress, true)) {
      try {
        cellOn_.resize(static_cast<std::size_t>(f.nlay) * static_cast<std::size_t>(cells2d));
      } catch (const std::bad_alloc&) {
        Reporter::console().error("MODFLOW : Write_File - Cannot convert the model: not enough memory for the mesh.\n");
        return false;
      }
      run_tasks(f.nlay, [&](int l) {
        std::uint8_t* on = cellOn_.data() + static_cast<std::size_t>(l) * static_cast<std::size_t>(cells2d);
        for (long long i = 0; i < cells2d; ++i) on[i] = grid_.status_at(static_cast<int>(i), l) == 1;
      });
      return true;
    }
    problem = mesh_.error();
  }
  Reporter::console().error("MODFLOW : Write_File - Cannot convert the model: %s.\n", problem.c_str());
  return false;
}

bool ModelOutput::finish(TextOut& out, const std::string& path, bool printName) {
  if (!out.is_open()) return false;
  const std::string name = out.name();
  if (!out.close()) {
    Reporter::console().error("MODFLOW : Write_File - Cannot write %s.\n", out.error().c_str());
    return false;
  }
  if (printName) std::printf("   %s", name.c_str());
  return true;
}

void ModelOutput::run() {
  ConverterFactory& f = f_;
  // The last line tells a whole conversion from one that went on past the errors it said.
  CountErrors told;
  std::printf("Writing to OXU\t\t\t\t\t\t\t\t\t\t\t\t\t\t\r");
  const std::string base = FolderOf(f.project_file.DiskPath());
  title_ = f.project_file.GetFileTitle().c_str();
  // The steps the table holds, in period and step order, and the time part of their names.
  struct TableStep {
    int period, step;
    double time;
  };
  std::vector<TableStep> tableSteps;
  std::vector<double> stepTimes;
  const SkArray<double>& times = f.step_times;
  const int periods = times.data != nullptr ? std::min(f.nper, times.ni) : 0;
  const int stepsPerPeriod = times.data != nullptr ? times.nj : 0;
  for (int i = 0; i < periods; ++i)
    for (int j = 0; j < stepsPerPeriod; ++j) {
      const double t = times.data[(static_cast<long long>(j) * times.ni + i) * times.nv];
      if (t == -1.0) continue;
      tableSteps.push_back(TableStep{i, j, t});
      stepTimes.push_back(t);
    }
  // Heads were wanted and no step of them could be read (said as it was met): nothing is written,
  // as on every road.
  if (tableSteps.empty() && (f.out_head_nodes || f.out_head_cells)) {
    std::fputs("\nProject not written to OXU file formats: no time step to write.\n", stdout);
    return;
  }
  porosity_defaults();
  f.origin_z = 0.0;
  transform_.emplace(f.rot_z, f.origin_x, f.origin_y, f.origin_z);
  if (!make_grid()) {
    std::fputs("\nProject not written to OXU file formats: see the errors above.\n", stdout);
    return;
  }
  nodeData_ = int(f.out_elevation_nodes) + int(f.out_geo_layers) + int(f.out_head_nodes);
  cellData_ = int(f.out_ccf_cells) + int(f.out_elev_top) + int(f.out_elev_bottom) + int(f.out_material) +
              int(f.out_porosity) + int(f.out_head_cells);

  formats::ModflowStepFile& file = stepFile_;
  file.headNodes = f.out_head_nodes, file.geoLayers = f.out_geo_layers, file.elevationNodes = f.out_elevation_nodes;
  file.headCells = f.out_head_cells, file.ccfCells = f.out_ccf_cells, file.elevTop = f.out_elev_top;
  file.elevBottom = f.out_elev_bottom, file.material = f.out_material, file.porosity = f.out_porosity;
  file.units = f.length_units.c_str();
  // Every file is named as it stands on disk: in lower case.
  file.porosityName = LowerCase("MOD_" + title_ + ".por");
  file.nnodes = static_cast<int>(mesh_.active_nodes());
  file.activePerLayer.assign(static_cast<std::size_t>(f.nlay), 0);
  const std::size_t layerCells = static_cast<std::size_t>(f.nrow) * static_cast<std::size_t>(f.ncol);
  for (int l = 0; l < f.nlay; ++l) {
    const std::uint8_t* on = cellOn_.data() + static_cast<std::size_t>(l) * layerCells;
    file.activePerLayer[static_cast<std::size_t>(l)] =
        static_cast<int>(std::count(on, on + layerCells, std::uint8_t{1}));
  }
  std::printf("Setting up output files\t\t\t\t\t\t\t\t\t\t\t\t\r");
  general_ = base + "/general";
  ::mkdir(general_.c_str(), 0777);  // an existing folder is no failure
  modflow_ = base + "/modflow";
  ::mkdir(modflow_.c_str(), 0777);
  const std::string tcfPath = modflow_ + "/" + LowerCase("MOD_" + title_ + ".tcf");
  const std::string flowPath = modflow_ + (f.compress ? "/flow_data.dwz" : "/flow_data.dwr");
  const int activeNodes = static_cast<int>(mesh_.active_nodes());

  // The project is written only when the MT3D output (when asked for) is whole too.
  bool mt3dWhole = true;
  if (f.out_mt3d) {
    SkFile xyz((general_ + "/node_coordinates.xyz").c_str()), conn((general_ + "/connectivity.conn").c_str());
    Results weights;
    SkArray<double> nodeGrid;
    mesh_.weigh_all();
    // Its files are its own: a step it could not write was reported, and the model's own files
    // follow all the same.
    if (mesh_.results(weights) && mesh_.node_grid(nodeGrid)) {
      mt3dWhole = f.write_MT3D(xyz, conn, f.compress, activeNodes, weights, nodeGrid);
    } else {
      Reporter::console().error("MODFLOW : Write_File - Not enough memory for the MT3D output.\n");
      mt3dWhole = false;
    }
  }

  TextOut tcf, flow;
  if (!tcf.open(tcfPath, false)) {
    print_cannot_open(tcfPath, tcf);
    return;
  }
  if (!flow.open(flowPath, f.compress)) {
    print_cannot_open(flowPath, flow);
    return;
  }
  formats::write_grid_header(flow, f.rot_z, f.origin_x, f.origin_y, f.time_units.c_str());

  const double factor = f.step_days_per_unit("MODFLOW", f.time_units.c_str());
  std::printf("\n");

  // Mark n of the flow-data file stands after the sections of the first n steps.
  if (f.out_flow_data) flow.mark();
  formats::TimeControlSteps written(tcf);  // the steps whose files are complete
  // Closes the time-control and flow-data files at the steps whose files are complete; false
  // (reported) when they could not take them all: the steps they lack go too. A step that could
  // not be written ends the run this way, and no side file is written.
  auto close_lists = [&]() {
    const std::size_t steps = written.size();
    const long long named = written.finish(steps, f.out_flow_data ? &flow : nullptr);
    bool said = false;
    for (TextOut* out : {f.out_flow_data ? &flow : nullptr, &tcf}) {
      if (out == nullptr || out->error().empty()) continue;
      Reporter::console().error("MODFLOW : Write_File - Cannot write %s.\n", out->error().c_str());
      said = true;
    }
    if (named != static_cast<long long>(steps) && !said)
      Reporter::console().error("MODFLOW : Write_File - Cannot write %s: it names %lld of the %zu steps written.\n",
                                tcfPath.c_str(), std::max(named, 0LL), steps);
    return named == static_cast<long long>(steps) && !said;
  };
  auto end_early = [&]() {
    if (!f.out_flow_data) finish(flow, flowPath, false);
    close_lists();
  };
  // Two step files in turn: one is finished and closed while the next one is made. A step is
  // named in the time-control file, and its flow data written, once the step before it is
  // complete; a step that could not be written ends the run, and the file of the step after it
  // is dropped.
  FieldFileWriter fields[2];
  fields[1].share_parts(fields[0]);  // and the side files, written through fields[0], too
  struct Step {
    std::string path, name, date;
  } pending;
  int current = 0;
  bool hasPending = false;
  // Waits for the step before the current one and names it in the time-control file; false
  // (reported, its temporary file removed) when it failed.
  auto previous_written = [&]() {
    if (!hasPending) return true;
    hasPending = false;
    if (!step_written(fields[1 - current])) return false;
    written.add(pending.date, pending.name, pending.path);
    return true;
  };
  const std::vector<std::string> timeTexts = formats::step_time_texts(stepTimes, 3);
  for (std::size_t k = 0; k < tableSteps.size(); ++k) {
    const double t = tableSteps[k].time;
    f.current_time = t;
    f.current_period = tableSteps[k].period;
    f.current_step = tableSteps[k].step;
    const std::string date = DateText(AddDays(f.ref_time, t * factor)).c_str();
    const std::string name = LowerCase("MOD_" + title_ + "_" + timeTexts[k] + (f.compress ? ".efz" : ".eff"));
    const std::string path = modflow_ + "/" + name;
    std::printf("   %s\n", name.c_str());
    FieldFileWriter& field = fields[current];
    if (!field.open(path, f.compress)) {
      print_cannot_open(path, field);
      previous_written();
      end_early();
      return;
    }
    write_step(field);
    if (!previous_written()) {
      field.discard();
      end_early();
      return;
    }
    // The flow data of this step, now that the one before is complete.
    if (f.out_flow_data) {
      write_flow_sections(flow, date);
      flow.mark();
    }
    pending = Step{path, name, date};
    hasPending = true;
    current = 1 - current;
  }
  // The time-control line names the last field file only once the file is complete.
  if (!previous_written()) {
    end_early();
    return;
  }

  const std::string tcfName = tcf.name(), flowName = flow.name();
  // When the time-control or flow-data file could not take every step, the run ends at the
  // first step one of them lacks.
  if (!close_lists()) return;
  std::printf("   %s", tcfName.c_str());
  if (f.out_flow_data) std::printf("   %s", flowName.c_str());

  bool whole = write_side_files(fields[0]);
  if (!f.out_flow_data) whole = finish(flow, flowPath, false) && whole;
  f.tell_heads_replaced_blind();
  f.tell_heads_replaced_dry();
  if (!whole) return;
  // The success line only when nothing was reported; otherwise the run says it went on past them
  // (an MT3D output that lacks steps, too). On a line of its own, after the names of the files
  // written.
  const char* last = CountErrors::so_far() == 0 && mt3dWhole
                         ? "\nProject written to OXU file formats.\n"
                         : "\nProject written to OXU file formats as far as it could be read: see the errors above.\n";
  std::fputs(last, stdout);
}

}  // namespace oxu

void ConverterFactory::write_to_OXU() {
  // No file is written twice in one conversion: a second file of a name is refused and said.
  oxu::formats::OutputRun files;
  oxu::ModelOutput(*this).run();
  current_period = current_step = -1;
}
