// MODFLOWbuilder::Run, the time steps: each step writes its field file (closed on a thread of its
// own while the next step is made, at most two open), its time-control line and its flow-data
// block, while the next step's heads and budget are read on threads of their own; the field
// file's cell rows and the flow-data block's storage rows are made in one pass and written side
// by side.
#include <algorithm>
#include <functional>
#include <future>
#include <iterator>
#include <system_error>
#include <string>
#include <vector>

#include "converters/modflow/HeadRules.h"
#include "converters/ModelPath.h"
#include "converters/ShownText.h"
#include "project/builders/BuilderSupport.h"
#include "project/builders/ModflowRun.h"

using namespace oxu::builders::modflow;

namespace {

// An array with no elements.
void Empty(SkArray<double>& a) { a.SetDimensions(0, 1, 1, 1, 0.0); }

}  // namespace

void MODFLOWbuilder::Run::plan_outputs() {
  compress_ = owner_.compress;
  folder_ = owner_.output_folder("MODFLOW");
  general_ = owner_.use_subfolders ? owner_.output_folder("GENERAL") : folder_;
  const std::string title = oxu::LowerCase(model_.superfile.GetFileTitle().c_str());
  tcf_name_ = "mod_" + title + ".tcf";
  flow_name_ = compress_ ? "flow_data.dwz" : "flow_data.dwr";
  por_name_ = "mod_" + title + ".por";
  tcf_path_ = GMStoOXU::output_path(folder_, tcf_name_);
  flow_path_ = GMStoOXU::output_path(folder_, flow_name_);
  nsteps_ = grid_.total_steps;
  double elapsed = 0.0;
  std::size_t period = 0;
  int step_in_period = 0;
  for (int i = 0; i < nsteps_; ++i) {
    while (period < grid_.periods.size() && step_in_period >= grid_.periods[period].nstp) ++period, step_in_period = 0;
    const oxu::gms::Period& p = grid_.periods[period];
    ++step_in_period;
    elapsed += p.length / p.nstp;
    step_times_.push_back(elapsed);
    step_keys_.push_back(StepKey{static_cast<int>(period) + 1, step_in_period, static_cast<float>(elapsed)});
  }
  for (const std::string& text : oxu::formats::step_time_texts(step_times_, 3))
    step_names_.push_back("mod_" + title + "_" + text + (compress_ ? ".efz" : ".eff"));
  step_dates_.assign(static_cast<std::size_t>(nsteps_), std::string());

  step_file_.generalPrefix = owner_.use_subfolders;
  step_file_.units = placement_.length_units.c_str();
  step_file_.porosityName = por_name_;
  step_file_.nnodes = static_cast<int>(mesh_.active_nodes());
  step_file_.activePerLayer = status_.active;
}

bool MODFLOWbuilder::Run::open_outputs() {
  if (!tcf_.open(tcf_path_, false)) {
    report_error(kCannotOpen, tcf_path_.c_str(), tcf_.reason().c_str());
    return false;
  }
  if (!flow_.open(flow_path_, compress_)) {
    report_error(kCannotOpen, flow_path_.c_str(), flow_.reason().c_str());
    return false;
  }
  oxu::formats::write_grid_header(tcf_, placement_.rot_z, placement_.origin_x, placement_.origin_y,
                                  placement_.time_units.c_str());
  // Mark n of the flow-data file stands after the blocks of the first n steps.
  flow_.mark();
  written_ = std::make_unique<oxu::formats::TimeControlSteps>(tcf_);

  plane_ = static_cast<long long>(b_.nrows) * b_.ncols;
  ncells_ = plane_ * b_.nlayers;
  for (StepResults& r : results_) {
    r.heads.SetDimensions(static_cast<int>(ncells_), 1, 1, 1, 0.0);
    r.face_flows.SetDimensions(static_cast<int>(ncells_), 1, 3, 0.0);
    r.storage.SetDimensions(static_cast<int>(ncells_), 1, 1, 0.0);
    if (r.heads.count() != ncells_ || r.face_flows.count() != ncells_ * 3 || r.storage.count() != ncells_) {
      report_error("MODFLOW : Write_File - Not enough memory for %lld cells.\n", ncells_);
      return false;
    }
  }
  return true;
}

void MODFLOWbuilder::Run::read_heads(int i, StepResults& r, HeldMessages& said) {
  HoldMessages hold(said);
  r.heads_read = b_.read_HED(r.heads, step_keys_[static_cast<std::size_t>(i)], grid_.elevations, named_.heads_file);
  if (!r.heads_read) {
    // No head of the step was read: its cells are written as inactive.
    report_status("Unable to read head file %s", named_.heads_file.DiskPath());
    std::fill(r.heads.data, r.heads.data + ncells_, static_cast<double>(oxu::kInactiveHead));
  }
}

void MODFLOWbuilder::Run::read_step(int i, StepResults& r) {
  HeldMessages heads_said;
  std::future<void> heads;
  try {
    heads = std::async(std::launch::async, &Run::read_heads, this, i, std::ref(r), std::ref(heads_said));
  } catch (const std::system_error&) {
    read_heads(i, r, heads_said);
  }
  HeldMessages budget_said;
  {
    // The arrays read_CCF fills are r's while it reads.
    HoldMessages hold(budget_said);
    SkArray<double>* const mine[] = {&b_.face_flows, &b_.storage,       &b_.drains,
                                     &b_.wells,      &b_.constant_head, &b_.river_leakage,
                                     &b_.evapotranspiration, &b_.recharge};
    SkArray<double>* const its[] = {&r.face_flows, &r.storage, &r.drains, &r.wells, &r.constant_head,
                                    &r.river_leakage, &r.evapotranspiration, &r.recharge};
    for (std::size_t k = 0; k < std::size(mine); ++k) mine[k]->swap(*its[k]);
    for (SkArray<double>* list : {&b_.drains, &b_.wells, &b_.constant_head, &r.head_dep_bounds, &b_.river_leakage,
                                  &b_.evapotranspiration, &b_.recharge})
      Empty(*list);
    r.budget_read = b_.read_CCF(r.head_dep_bounds, step_keys_[static_cast<std::size_t>(i)], named_.budget_file);
    for (std::size_t k = 0; k < std::size(mine); ++k) mine[k]->swap(*its[k]);
  }
  // Face flows and storage the step does not give (a face the grid lacks, storage of a steady
  // period, or a step the budget was not saved at) hold what a step before left in these arrays:
  // they are the step's own, so they are 0.
  bool any = false;
  for (int face = 0; face < 3; ++face) {
    const bool read = r.budget_read && b_.ccf_arrays_read[face];
    any = any || read;
    if (!read)
      for (long long n = 0; n < ncells_; ++n) r.face_flows.data[n * 3 + face] = 0.0;
  }
  // A list term of the step (a well, a drain, recharge) is a flow of its own as well.
  for (const SkArray<double>* list : {&r.drains, &r.wells, &r.constant_head, &r.head_dep_bounds, &r.river_leakage,
                                      &r.evapotranspiration, &r.recharge})
    any = any || (r.budget_read && list->data != nullptr && list->ni > 0);
  if (r.budget_read && b_.ccf_arrays_read[3])
    any = true;
  else
    std::fill(r.storage.data, r.storage.data + ncells_, 0.0);
  r.flows_missing = r.budget_read && !any;
  if (heads.valid()) heads.get();
  r.said.messages = std::move(heads_said.messages);
  for (auto& m : budget_said.messages) r.said.messages.push_back(std::move(m));
}

void MODFLOWbuilder::Run::start_reading(int i) {
  try {
    reading_ = std::async(std::launch::async, &Run::read_step, this, i, std::ref(results_[i % 2]));
  } catch (const std::system_error&) {
    read_step(i, results_[i % 2]);
  }
}

bool MODFLOWbuilder::Run::step_complete() {
  const std::size_t k = written_->size();
  if (!oxu::builders::close_output(step_outs_[k % 2], kWho)) return false;
  written_->add(step_dates_[k], step_names_[k], GMStoOXU::output_path(folder_, step_names_[k]));
  return true;
}

bool MODFLOWbuilder::Run::finish_lists() {
  const std::size_t steps = written_->size();
  const long long named = written_->finish(steps, &flow_);
  bool said = false;
  for (oxu::formats::TextOut* out : {&flow_, &tcf_}) {
    if (out->error().empty()) continue;
    report_error("MODFLOW : Write_File - Cannot write %s.\n", out->error().c_str());
    said = true;
  }
  if (named != static_cast<long long>(steps) && !said)
    report_error("MODFLOW : Write_File - Cannot write %s: it names %lld of the %zu steps written.\n",
                 tcf_path_.c_str(), std::max(named, 0LL), steps);
  return named == static_cast<long long>(steps) && !said;
}

bool MODFLOWbuilder::Run::end_early(int failed) {
  if (failed + 1 <= opened_) step_outs_[(failed + 1) % 2].discard();
  finish_lists();
  return false;
}

bool MODFLOWbuilder::Run::write_steps() {
  b_.prepare_result_files();
  // Step 0 is read before the loop; each later one while the step before it is written. A step
  // is named in the time-control file once its file is complete. A step that cannot be written
  // ends the conversion: the steps before it stay, named in the time-control file, whose blocks
  // the flow-data file keeps (when that file could not take them all, the steps it lacks go
  // too); the file of a later step in flight is dropped, and no side file is written.
  if (nsteps_ > 0) start_reading(0);
  // The steps (1-based) whose budget gave no flows of their own (a model may save its budget at
  // some steps only): their flows are written as 0 and their flow lists without rows.
  std::vector<int> unflowed_steps;
  GMS_StartProgress(0, nsteps_);
  for (int i = 0; i < nsteps_; ++i) {
    GMS_SetProgress(i + 1);
    const std::string& name = step_names_[static_cast<std::size_t>(i)];
    report_status("   %s\n", name.c_str());
    if (reading_.valid()) reading_.get();
    StepResults& got = results_[i % 2];
    got.said.say();
    if (got.flows_missing) unflowed_steps.push_back(i + 1);
    // Neither file can be read (each said): a step file would declare node and cell data and
    // hold none, so the model is not converted.
    if (!got.heads_read && !got.budget_read) {
      report_error("MODFLOW : Write_File - Neither the head file %s nor the budget file %s can be read; no step "
                   "file is written.\n",
                   named_.heads_file.DiskPath(), named_.budget_file.DiskPath());
      while (static_cast<int>(written_->size()) < i)
        if (!step_complete()) return end_early(static_cast<int>(written_->size()));
      return end_early(i);
    }
    if (i + 1 < nsteps_) start_reading(i + 1);
    const std::string path = GMStoOXU::output_path(folder_, name);
    oxu::formats::FieldFileWriter& out = step_outs_[i % 2];
    // The file of two steps back is whole before this one opens.
    if (i >= 2 && !step_complete()) return end_early(i - 2);
    if (!out.open(path, compress_)) {
      report_error(kCannotOpen, path.c_str(), out.reason().c_str());
      if (i >= 1 && !step_complete()) return end_early(i - 1);
      return end_early(i);
    }
    opened_ = i;
    write_step(i, got, out);
  }
  while (static_cast<int>(written_->size()) < nsteps_)
    if (!step_complete()) return end_early(static_cast<int>(written_->size()));
  if (!unflowed_steps.empty())
    report_status("The budget file %s holds no flows of its own at %s %s: their flow sections are written "
                  "without rows.\n",
                  named_.budget_file.DiskPath(), unflowed_steps.size() == 1 ? "step" : "steps",
                  oxu::number_ranges(unflowed_steps).c_str());
  // The flow-data file first: when it could not take every step's block, the conversion ends at
  // the first step it lacks.
  if (!finish_lists()) return false;
  report_status("   %s", tcf_name_.c_str());
  report_status("   %s", flow_name_.c_str());
  return true;
}

void MODFLOWbuilder::Run::write_flow_lists(const StepResults& got) {
  double x = 0, y = 0, z = 0;
  auto lists = [&](const char* section, const SkArray<double>& a) {
    flow_.line(section);
    if (a.data == nullptr || a.nv < 2) return;
    const std::size_t columns = static_cast<std::size_t>(a.nv);
    for (int row = 0; row < a.ni; ++row) {
      const double* v = a.data + static_cast<std::size_t>(row) * columns;
      const double cell = v[0] - 1.0;
      if (!(cell >= 0.0 && cell < static_cast<double>(ncells_)) || !centre(cell, x, y, z)) continue;
      oxu::formats::write_flow_row(flow_, x, y, z, std::span<const double>(v + 1, columns - 1));
    }
  };
  auto rates = [&](const char* section, const SkArray<double>& a) {
    flow_.line(section);
    if (a.data == nullptr || a.nv != 2) return;
    for (int row = 0; row < a.ni; ++row) {
      const double* v = a.data + static_cast<std::size_t>(row) * 2;
      if (!(v[1] > 0.0) || !(v[0] >= 0.0 && v[0] < static_cast<double>(ncells_)) || !centre(v[0], x, y, z)) continue;
      oxu::formats::write_flow_row(flow_, x, y, z, std::span<const double>(v + 1, 1));
    }
  };
  lists("DRAINS", got.drains);
  lists("WELLS", got.wells);
  lists("CONSTANT_HEAD", got.constant_head);
  lists("GENERAL_HEAD", got.head_dep_bounds);
  lists("RIVER_LEAKAGE", got.river_leakage);
  rates("RECHARGE", got.recharge);
  rates("ET", got.evapotranspiration);
}

void MODFLOWbuilder::Run::write_step(int i, const StepResults& got, oxu::formats::FieldFileWriter& out) {
  const std::string date = oxu::formats::step_date_text(placement_.ref_time, step_times_[static_cast<std::size_t>(i)],
                                                        placement_.time_units.c_str());
  step_dates_[static_cast<std::size_t>(i)] = date;
  // Node rows and cell rows are made side by side into a file's text. Both in ranges of the
  // items of a dozen-byte line: the cell ranges (with the flow file's storage rows beside them)
  // then hold about 1 MB of text; ranges sized for the cell rows' 60 bytes made the conversion of
  // a 27 GB model markedly slower.
  const std::size_t node_grain = oxu::formats::range_rows(mesh_.total_nodes(), b_.ncols + 1);
  const std::size_t cell_grain = oxu::formats::range_rows(mesh_.cell_rows() * b_.ncols, b_.ncols);
  const std::size_t cell_rows = static_cast<std::size_t>(mesh_.cell_rows());
  const SkArray<double>& heads = got.heads;

  oxu::formats::write_modflow_step_definitions(out, step_file_);
  out.line("NODE_DATA_START");
  if (got.heads_read) {
    out.ranges(static_cast<std::size_t>(mesh_.node_rows()), node_grain,
               [&](std::size_t first, std::size_t end, oxu::formats::TextOut& part) {
      mesh_.for_each_active_node_in_rows(static_cast<long long>(first), static_cast<long long>(end),
                                         [&](int, int, int, int, long long node) {
        part.lf_end(mesh_.weighted(node, [&](int cell) { return heads.data[cell]; },
                                   [](double v) { return v == -999.0; }));
      });
    });
  }
  out.line("CELL_DATA_START");

  oxu::formats::write_flow_step(flow_, nsteps_ == 1, date);
  write_flow_lists(got);
  flow_.line("STORAGE");

  // The step file's cell rows (when the budget was read) and the flow-data block's storage rows
  // are made in one pass over the cells, and the two files written side by side.
  const int ncols = b_.ncols;
  auto cell_row = [&](oxu::formats::TextOut& part, int layer, int r, int c, long long n) {
    const long long cell2d = static_cast<long long>(r) * ncols + c;
    const double bottom = top(cell2d, layer + 1);
    const double head = heads.data[n];
    const double* flows = got.face_flows.data + n * 3;
    const double values[6] = {head == -888.0 ? bottom : head, flows[0], flows[1], flows[2], top(cell2d, layer),
                              bottom};
    oxu::formats::write_modflow_cell_row(part, step_file_, values, material(n));
  };
  auto storage_row = [&](oxu::formats::TextOut& part, long long n) {
    double cx = 0, cy = 0, cz = 0;
    if (got.storage.data[n] != 0.0 && centre(static_cast<double>(n), cx, cy, cz))
      oxu::formats::write_flow_row(part, cx, cy, cz, std::span<const double>(got.storage.data + n, 1));
  };
  auto rows_of = [&](std::size_t first, std::size_t end, auto row) {
    mesh_.for_each_active_cell_in_rows(cells_, static_cast<long long>(first), static_cast<long long>(end), row);
  };
  if (got.budget_read) {
    oxu::formats::TextOut::ranges(out, flow_, cell_rows, cell_grain,
                                  [&](std::size_t first, std::size_t end, oxu::formats::TextOut& cell_part,
                                      oxu::formats::TextOut& storage_part) {
      rows_of(first, end, [&](int layer, int r, int c, long long n) {
        cell_row(cell_part, layer, r, c, n);
        storage_row(storage_part, n);
      });
    });
  } else {
    flow_.ranges(cell_rows, cell_grain, [&](std::size_t first, std::size_t end, oxu::formats::TextOut& part) {
      rows_of(first, end, [&](int, int, int, long long n) { storage_row(part, n); });
    });
  }
  flow_.mark();
  out.close_later();
}
