// The readers of MODFLOWbuilder: superfile and name file, passing over text, the binary head and
// budget files (each indexed once per run), porosity, and the two grid questions (is a node
// part of the mesh, where is a cell's centre).
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "converters/modflow/BudgetTerms.h"
#include "converters/modflow/HeadRules.h"
#include "converters/ModelPath.h"
#include "converters/modflow/ModflowLimits.h"
#include "converters/modflow/ModflowResultFiles.h"
#include "converters/output/NodeMesh.h"
#include "converters/mt3d/PorosityReader.h"
#include "foundation/Sk4X4Matrix.h"
#include "converters/ModelText.h"
#include "foundation/SkFileReader.h"
#include "project/Builders.h"
#include "project/builders/BuilderSupport.h"
#include "converters/HostHooks.h"

struct MODFLOWbuilder::ResultIndexes {
  struct Closer {
    void operator()(FILE* f) const {
      if (f != nullptr) std::fclose(f);
    }
  };
  using File = std::unique_ptr<FILE, Closer>;

  // One binary file of the run: its path, the open stream, and whether its index was built.
  template <class Index>
  struct Entry {
    std::string path;
    File stream;
    std::unique_ptr<Index> index;
    bool tried = false;
    bool said = false;  // what the file holds that is not converted was said
  };
  Entry<oxu::ArrayResultFile> heads;
  Entry<oxu::BudgetResultFile> budget;
  std::vector<float> values;
};

namespace {

int NextLine(SkFileReader& reader) { return oxu::read_model_line(reader); }

// The stream and index of a binary result file, opened and walked on first use. Null when the
// file cannot be opened (reported) or holds no records of a known form (reported by the walk):
// an empty file, or one damaged in its first record, gives nothing to convert.
template <class Entry, class Make>
auto* IndexOf(Entry& entry, const SkFile& file, Make make) {
  const std::string path = file.DiskPath();
  if (entry.tried && entry.path == path) return entry.index.get();
  entry = {};
  entry.tried = true;
  entry.path = path;
  std::string what;
  entry.stream.reset(oxu::OpenModelFile(file, true, &what));
  if (entry.stream == nullptr) {
    // Missing: "not found"; a folder, a pipe, a file that cannot be read: what it is.
    if (what.empty()) what = oxu::builders::unreadable(file);
    if (what.empty() || what == std::strerror(ENOENT)) report_error("%s file not found\n", file.DiskPath());
    else report_error("%s cannot be opened: %s\n", file.DiskPath(), what.c_str());
    return static_cast<decltype(entry.index.get())>(nullptr);
  }
  entry.index = make(entry.stream.get(), std::string(file.DiskPath()));
  if (!entry.index->scan() || entry.index->records().empty()) entry.index.reset();
  return entry.index.get();
}

// Why the porosities of a species file could not be had: the file cannot be read, names no
// basic transport file (BTN line), or names one that cannot be read.
std::string PorositySourceFailure(const SkFile& species) {
  const std::string path = species.DiskPath();
  if (const std::string why = oxu::builders::unreadable(species); !why.empty())
    return "MODFLOW::read_POR error opening .mts file [" + path + "]: " + why + "\n";
  SkFileReader reader;
  std::string btn;
  if (oxu::OpenModelReader(reader, path.c_str()))
    while (btn.empty() && oxu::read_model_line(reader) >= 0)
      if (oxu::model_word(reader, 0) == "BTN") btn = oxu::model_word(reader, 1);
  if (btn.empty()) return "MODFLOW::read_POR - the .mts file [" + path + "] names no basic transport file (BTN)\n";
  const SkFile transport = oxu::ResolveModelPath(oxu::DiskFolder(species), btn.c_str());
  return "MODFLOW::read_POR error opening the basic transport file [" + std::string(transport.DiskPath()) + "] of [" +
         path + "]: " + oxu::builders::read_failure(transport) + "\n";
}

// Sizes a list target: rows x columns, every value 0.0. False when it cannot be had.
bool SizeList(SkArray<double>& target, long long rows, long long columns) {
  if (rows < 0 || columns < 1 || rows * columns > oxu::kMaxGridCells * 4) return false;
  return target.SetDimensions(static_cast<int>(rows), 1, static_cast<int>(columns), 0.0);
}

// Which records of a head or budget file belong to a step (MODFLOWbuilder::StepKey).
class StepRecords {
 public:
  template <class Records>
  StepRecords(const Records& records, const MODFLOWbuilder::StepKey& step) : step_(step) {
    for (const auto& r : records) {
      if (!of_step(r.kper, r.kstp)) continue;
      by_step_ = true;
      if (static_cast<float>(r.totim) == step.time) by_time_too_ = true;
    }
  }
  bool operator()(int32_t kper, int32_t kstp, double totim) const {
    const bool at_time = static_cast<float>(totim) == step_.time;
    if (!by_step_) return at_time;
    return of_step(kper, kstp) && (at_time || !by_time_too_);
  }

 private:
  bool of_step(int32_t kper, int32_t kstp) const { return step_.kper > 0 && kper == step_.kper && kstp == step_.kstp; }
  MODFLOWbuilder::StepKey step_;
  bool by_step_ = false, by_time_too_ = false;
};

}  // namespace

MODFLOWbuilder::MODFLOWbuilder() = default;
MODFLOWbuilder::~MODFLOWbuilder() = default;

void MODFLOWbuilder::start_run() {
  x_direction = y_direction = z_direction = 1;
  nrows = ncols = nlayers = 0;
  for (SkArray<double>* a : {&river_leakage, &constant_head, &head_dep_bounds, &face_flows, &drains, &wells,
                             &evapotranspiration, &recharge, &storage})
    a->SetDimensions(0, 1, 1, 1, 0.0);
  std::fill(std::begin(ccf_arrays_read), std::end(ccf_arrays_read), false);
  forget_result_files();
  grid_read.clear();
  grid_stopped = false;
}

void MODFLOWbuilder::forget_result_files() { indexes_.reset(); }
void MODFLOWbuilder::prepare_result_files() {
  if (!indexes_) indexes_ = std::make_unique<ResultIndexes>();
}

bool MODFLOWbuilder::prompt_layer_porosity(int layer, double* value) {
  char text[1024];
  std::snprintf(text, sizeof text, "Set porosity for layer %d: ", layer + 1);
  if (value != nullptr) *value = GMS_PromptValue(text);
  return true;
}

bool MODFLOWbuilder::read_MFS(oxu::gms::SuperfileValues& values, SkFile superfile) {
  oxu::gms::SuperfileRules rules;
  rules.report = &oxu::Reporter::hooks();
  rules.dmat = oxu::gms::DefaultMaterial::kFirst;
  values.dir_x = x_direction, values.dir_y = y_direction, values.dir_z = z_direction;
  const oxu::gms::ReadResult result = oxu::gms::ReadSuperfile(superfile, rules, values);
  x_direction = values.dir_x, y_direction = values.dir_y, z_direction = values.dir_z;
  return result == oxu::gms::ReadResult::kDone;
}

bool MODFLOWbuilder::read_MFN(const String& superfile_dir, oxu::gms::NameFileEntries& entries, SkFile name_file) {
  oxu::gms::NameFileRules rules;
  rules.report = &oxu::Reporter::hooks();
  rules.missing = "MODFLOW : Write_file - (*.mfn) does not exist, make sure you are using a GMS 4.0 project.\n";
  rules.name_missing = true;
  rules.binary_folder = superfile_dir;
  return oxu::gms::ReadNameFile(name_file, rules, entries);
}

bool MODFLOWbuilder::skip(SkFileReader& reader, int nwords, int nlines) {
  if (nlines < 0 || !reader.isOpened() || reader.isEOF()) {
    report_error("MODFLOW : skip - input error\n");
    return false;
  }
  for (int i = 0; i < nlines; ++i) {
    if (reader.isEOF()) {
      report_error("MODFLOW : skip - number of offset lines exceeds file length\n");
      return false;
    }
    NextLine(reader);
  }
  if (nwords <= 0) return true;
  long long count = 0;
  for (;;) {
    if (reader.isEOF()) {
      if (count >= nwords) return true;
      report_error("MODFLOW : skip - number of words exceeds file length\n");
      return false;
    }
    count += reader.WordsFound() > 0 ? reader.WordsFound() : 0;
    NextLine(reader);
    if (count >= nwords) return true;
  }
}

bool MODFLOWbuilder::read_HED(SkArray<double>& heads, float time, const std::vector<double>& layer_elevations,
                              SkFile heads_file) {
  return read_HED(heads, StepKey{0, 0, time}, layer_elevations, heads_file);
}

bool MODFLOWbuilder::read_HED(SkArray<double>& heads, const StepKey& step_key,
                              const std::vector<double>& layer_elevations, SkFile heads_file) {
  const float time = step_key.time;
  if (!indexes_) indexes_ = std::make_unique<ResultIndexes>();
  const int nr = nrows, nc = ncols, nl = nlayers;
  oxu::ArrayResultFile* index = IndexOf(
      indexes_->heads, heads_file,
      [&](FILE* f, std::string name) {
        return std::make_unique<oxu::ArrayResultFile>(f, oxu::bin::ArrayKind::Head, oxu::Reporter::hooks(),
                                                      std::move(name), oxu::bin::Grid{nc, nr, nl});
      });
  if (index == nullptr) return false;
  if (!oxu::GridSizeAcceptable(nl, nr, nc)) return false;
  const std::size_t plane = static_cast<std::size_t>(nr) * nc;
  const std::size_t cells = plane * nl;
  if (heads.data == nullptr || static_cast<std::size_t>(heads.count()) != cells) return false;
  const bool elevations = layer_elevations.size() == plane * (nl + 1);
  indexes_->values.resize(plane);

  // The first nlayers records of the step, in file order.
  int taken = 0;
  const auto& steps = index->steps();
  const auto& records = index->records();
  const StepRecords wanted(records, step_key);
  auto at_time = [&](const oxu::ArrayStep& step) {
    for (std::size_t r = step.first; r < step.first + step.count; ++r)
      if (wanted(records[r].kper, records[r].kstp, records[r].totim)) return true;
    return false;
  };
  // A step recorded twice (told when the file was walked) is read from its last record, as the
  // converter classes read it.
  std::vector<std::size_t> matching;
  for (std::size_t s = 0; s < steps.size(); ++s) {
    if (!at_time(steps[s])) continue;
    const auto same = [&](std::size_t k) {
      return steps[k].kper == steps[s].kper && steps[k].kstp == steps[s].kstp && steps[k].ntrans == steps[s].ntrans &&
             steps[k].totim == steps[s].totim;
    };
    matching.erase(std::remove_if(matching.begin(), matching.end(), same), matching.end());
    matching.push_back(s);
  }
  std::vector<char> filled(static_cast<std::size_t>(nl), 0);
  long odd = 0;  // values that are no numbers
  for (std::size_t k = 0; k < matching.size() && taken < nl; ++k) {
    const std::size_t s = matching[k];
    index->read_step(
        s,
        [&](const oxu::bin::ArrayHeader& h, const float* v) {
          const int layer = h.ilay - 1;
          if (layer < 0 || layer >= nl) return;
          filled[static_cast<std::size_t>(layer)] = 1;
          double* out = heads.data + plane * layer;
          for (std::size_t i = 0; i < plane; ++i) {
            // A cell flagged -888 takes its own bottom; one that holds no number is inactive.
            if (!std::isfinite(v[i])) {
              out[i] = oxu::kInactiveHead;
              ++odd;
              continue;
            }
            out[i] = v[i] == -888.0f ? (elevations ? layer_elevations[i * (nl + 1) + layer + 1] : 0.0) : v[i];
          }
        },
        [&](const oxu::bin::ArrayHeader& h) -> float* {
          if (taken >= nl || !wanted(h.kper, h.kstp, h.totim)) return nullptr;
          ++taken;
          return indexes_->values.data();
        });
  }
  const std::string shown = heads_file.DiskPath();
  if (odd > 0)
    report_error("MODFLOW : read_HED - %ld heads of the step at time %g in %s are not numbers; their cells are "
                 "written as inactive\n",
                 odd, static_cast<double>(time), shown.c_str());
  // A layer the step does not hold is inactive in it, never the heads of another step.
  if (taken == 0) {
    std::fill(heads.data, heads.data + cells, static_cast<double>(oxu::kInactiveHead));
    if (nl == 1)
      report_error("MODFLOW : read_HED - %s holds no heads at time %g; layer 1 is written as inactive\n",
                   shown.c_str(), static_cast<double>(time));
    else
      report_error("MODFLOW : read_HED - %s holds no heads at time %g; layers 1 to %d are written as inactive\n",
                   shown.c_str(), static_cast<double>(time), nl);
    return true;
  }
  for (int l = 0; l < nl; ++l) {
    if (filled[static_cast<std::size_t>(l)]) continue;
    std::fill(heads.data + plane * l, heads.data + plane * (l + 1), static_cast<double>(oxu::kInactiveHead));
    report_error("MODFLOW : read_HED - %s holds no heads of layer %d at time %g; the layer is written as inactive\n",
                 shown.c_str(), l + 1, static_cast<double>(time));
  }
  return true;
}

bool MODFLOWbuilder::read_CCF(SkArray<double>& general_head, float time, SkFile budget_file) {
  return read_CCF(general_head, StepKey{0, 0, time}, budget_file);
}

bool MODFLOWbuilder::read_CCF(SkArray<double>& general_head, const StepKey& step_key, SkFile budget_file) {
  std::fill(std::begin(ccf_arrays_read), std::end(ccf_arrays_read), false);
  if (!indexes_) indexes_ = std::make_unique<ResultIndexes>();
  const int nr = nrows, nc = ncols, nl = nlayers;
  oxu::BudgetResultFile* index = IndexOf(
      indexes_->budget, budget_file,
      [&](FILE* f, std::string name) {
        oxu::bin::Grid grid{nc, nr, nl};
        grid.keep_stray_cells = true;  // list rows outside the grid are left out when written
        return std::make_unique<oxu::BudgetResultFile>(f, oxu::Reporter::hooks(), std::move(name), grid);
      });
  if (index == nullptr) return false;
  if (!indexes_->budget.said) {
    indexes_->budget.said = true;
    oxu::budget::ReportUnplacedTerms(index->records(), budget_file.DiskPath(), oxu::Reporter::hooks());
    oxu::budget::ReportRepeatedTerms(index->records(), budget_file.DiskPath(), oxu::Reporter::hooks());
    // This conversion keeps terms of the compact form only: records of the full form are told once.
    const auto& all = index->records();
    const auto full = std::find_if(all.begin(), all.end(), [](const oxu::BudgetRecord& r) { return !r.compact; });
    if (full != all.end()) {
      const auto more = std::count_if(full + 1, all.end(), [](const oxu::BudgetRecord& r) { return !r.compact; });
      const std::string others = more > 0 ? " (and " + std::to_string(more) + " more records like it)" : std::string();
      oxu::Reporter::hooks().error(
          "Budget file [%s]: \"%s\" of stress period %d, time step %d is in the full form, which is read in the "
          "compact form only; its values are not converted%s\n",
          budget_file.DiskPath(), full->label.c_str(), full->kper, full->kstp, others.c_str());
    }
  }
  if (!oxu::GridSizeAcceptable(nl, nr, nc)) return false;
  const long long plane = static_cast<long long>(nr) * nc;
  const long long cells = plane * nl;

  oxu::bin::BudgetHeader header;
  oxu::bin::BudgetBody& body = index->scratch();
  const auto& records = index->records();
  const StepRecords wanted(records, step_key);
  for (std::size_t r = 0; r < records.size(); ++r) {
    const oxu::BudgetRecord& rec = records[r];
    // Records in the full form, and compact records of kind 0, carry nothing that is kept.
    if (!rec.compact || rec.itype < 1 || rec.itype > 5) continue;
    if (!wanted(rec.kper, rec.kstp, rec.totim)) continue;
    const std::string& label = rec.label;
    const int kind = rec.itype;
    SkArray<double>* list = nullptr;
    int face = -1;
    if (kind == 1) {
      if (label == "FLOW RIGHT FACE") face = 0;
      else if (label == "FLOW FRONT FACE") face = 1;
      else if (label == "FLOW LOWER FACE") face = 2;
      else if (label == "STORAGE") face = 3;
      if (face < 0) continue;
    } else if (kind == 2) {
      if (label != "CONSTANT HEAD") continue;
      list = &constant_head;
    } else if (kind == 3 || kind == 4) {
      if (label == "RECHARGE") list = &recharge;
      else if (label == "ET") list = &evapotranspiration;
      else continue;
    } else {
      if (label == "DRAINS") list = &drains;
      else if (label == "WELLS") list = &wells;
      else if (label == "RIVER LEAKAGE") list = &river_leakage;
      else if (label == "HEAD DEP BOUNDS") list = &general_head;
      else continue;
    }
    if (!index->read(r, header, body)) continue;

    if (kind == 1) {
      if (static_cast<long long>(body.values.size()) != cells) continue;
      if (face == 3) {
        if (storage.count() != cells) continue;
        for (long long n = 0; n < cells; ++n) storage.data[n] = body.values[static_cast<std::size_t>(n)];
        ccf_arrays_read[3] = true;
      } else {
        if (face_flows.count() != cells * 3) continue;
        const double sign = oxu::budget::FaceSign(face, x_direction, y_direction, z_direction);
        for (long long n = 0; n < cells; ++n)
          face_flows.data[n * 3 + face] = sign * static_cast<double>(body.values[static_cast<std::size_t>(n)]);
        ccf_arrays_read[face] = true;
      }
    } else if (kind == 2 || kind == 5) {
      const long long nlist = static_cast<long long>(body.cells.size());
      const long long nval = kind == 2 ? 1 : body.nval;
      if (nval < 1 || static_cast<long long>(body.values.size()) < nlist * nval) continue;
      if (!SizeList(*list, nlist, nval + 1)) continue;
      for (long long i = 0; i < nlist; ++i) {
        double* row = list->data + i * (nval + 1);
        row[0] = body.cells[static_cast<std::size_t>(i)];
        for (long long v = 0; v < nval; ++v) row[1 + v] = body.values[static_cast<std::size_t>(i * nval + v)];
      }
    } else {
      if (static_cast<long long>(body.values.size()) < plane) continue;
      if (kind == 3 && static_cast<long long>(body.layers.size()) < plane) continue;
      if (!SizeList(*list, plane, 2)) continue;
      for (long long i = 0; i < plane; ++i) {
        // Rates of kind 3 lie in the layer the record names for their column; that number may
        // name no layer of the grid, and the row then names no cell of it.
        const long long layer = kind == 3 ? body.layers[static_cast<std::size_t>(i)] - 1LL : 0;
        list->data[i * 2] = static_cast<double>(layer * plane + i);
        list->data[i * 2 + 1] = body.values[static_cast<std::size_t>(i)];
      }
    }
  }
  return true;
}

bool MODFLOWbuilder::read_POR(SkArray<double>& porosity, SkFile source) {
  if (!oxu::GridSizeAcceptable(nlayers, nrows, ncols) ||
      porosity.count() != static_cast<long long>(nlayers) * nrows * ncols)
    return false;
  // The reader's messages name no file: they are said naming it.
  HeldMessages said;
  bool read = false;
  {
    HoldMessages hold(said);
    read = oxu::ReadPorosity(source, nrows, ncols, nlayers, porosity.data, oxu::Reporter::hooks());
  }
  // The reader says one line for a species file that cannot be opened, one that names no basic
  // transport file and one whose basic transport file cannot be opened: said apart here.
  for (auto& [error, text] : said.messages)
    if (error && text == "MODFLOW::read_POR error opening .mts file\n") text = PorositySourceFailure(source);
  oxu::builders::say_naming(said, source.DiskPath());
  return read;
}

bool MODFLOWbuilder::node_active(const std::vector<int>& cell_status, int& r, int& c, int& L) {
  auto active = [&](int rr, int cc) {
    const std::size_t at = (static_cast<std::size_t>(rr) * ncols + cc) * nlayers + L;
    return at < cell_status.size() && cell_status[at] == 1;
  };
  if (L < 0 || L >= nlayers) return false;
  if (r < nrows && c < ncols && active(r, c)) return true;
  if (r > 0 && c < ncols && active(r - 1, c)) return true;
  if (r > 0 && c > 0 && active(r - 1, c - 1)) return true;
  if (r < nrows && c > 0 && active(r, c - 1)) return true;
  return false;
}

Sk4X4Matrix MODFLOWbuilder::placement_transform(double rotation_z, double origin_x, double origin_y, double origin_z) {
  // Machin's formula, worked out once.
  static const double pi = 4.0 * (4.0 * std::atan(1.0 / 5.0) - std::atan(1.0 / 239.0));
  Sk4X4Matrix transform;
  transform.ZRot(rotation_z * pi / 180.0);
  transform.Translate(origin_x, origin_y, origin_z);
  return transform;
}

bool MODFLOWbuilder::cell_center(const std::vector<double>& layer_elevations, double& x, double& y, double& z,
                                 const std::vector<double>& col_edges, const std::vector<double>& row_edges,
                                 double cell, double rotation_z, double origin_x, double origin_y, double origin_z) {
  return cell_center(layer_elevations, x, y, z, col_edges, row_edges, cell,
                     placement_transform(rotation_z, origin_x, origin_y, origin_z));
}

bool MODFLOWbuilder::cell_center(const std::vector<double>& layer_elevations, double& x, double& y, double& z,
                                 const std::vector<double>& col_edges, const std::vector<double>& row_edges,
                                 double cell, const Sk4X4Matrix& transform) const {
  const long long plane = static_cast<long long>(nrows) * ncols;
  if (plane <= 0 || nlayers <= 0 || col_edges.size() != static_cast<std::size_t>(ncols) + 1 ||
      row_edges.size() != static_cast<std::size_t>(nrows) + 1 ||
      layer_elevations.size() != static_cast<std::size_t>(plane) * (nlayers + 1))
    return false;
  // Truncated toward zero; 0 or below (and not a number) is cell 0.
  const long long n = cell > 0.0 ? static_cast<long long>(std::min(cell, 9.0e18)) : 0;
  if (n >= plane * nlayers) return false;
  const int L = static_cast<int>(n / plane);
  const int r = static_cast<int>(n % plane / ncols);
  const int c = static_cast<int>(n % ncols);
  double px = (col_edges[c] + col_edges[c + 1]) * 0.5;
  double py = (row_edges[r] + row_edges[r + 1]) * 0.5;
  const std::size_t at = static_cast<std::size_t>(r * ncols + c) * (nlayers + 1);
  double pz = (layer_elevations[at + L] + layer_elevations[at + L + 1]) * 0.5;
  transform.transformPoint(px, py, pz);
  x = px, y = py, z = pz;
  return true;
}
