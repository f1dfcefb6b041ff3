// MODFLOWbuilder::Run, the model: the files the project names, the superfile and name file,
// the discretisation and basic package files, and the mesh built from them.
#include <vector>

#include "converters/gms/Hdf5.h"
#include "converters/ModelPath.h"
#include "project/ProjectLines.h"
#include "project/builders/BuilderSupport.h"
#include "project/builders/ModflowRun.h"

using namespace oxu::builders::modflow;

namespace {

// The superfile; the porosity source: a species file, else the first porosity file that exists.
void Classify(const SkFile& file, ModelFiles& m) {
  int rank = 0;
  const oxu::project::Converts what = oxu::project::converts(oxu::project::Builder::Modflow, file, &rank);
  if (what == oxu::project::Converts::Superfile) {
    m.superfile = file;
    m.superfile_dir = file.GetDirectoryName();
  } else if (what == oxu::project::Converts::Transport && (rank > 0 || !m.transport.FileExists())) {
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

}  // namespace

MODFLOWbuilder::Run::Files MODFLOWbuilder::Run::find_model_files() {
  const String project_folder = owner_.project_file.GetDirectoryName();
  if (owner_.hdf5_project) {
    if (owner_.hdf5_group < 0) {
      report_status("Invalid Model Data.\n");
      return Files::kFailed;
    }
    owner_.output_folder("MODFLOW");
    std::vector<std::string> names;
    std::string why;
    oxu::h5::StringLimits limits;
    limits.max_elements = 1 << 16;
    if (!oxu::h5::ReadStrings(owner_.hdf5_group, "Model Files", names, limits, why)) {
      report_error("MODFLOW : Write_File - Cannot read the model file list: %s\n",
                   oxu::builders::named_failure(owner_.hdf5_group, "Model Files", why).c_str());
      return Files::kFailed;
    }
    for (const std::string& name : names) Classify(oxu::ResolveModelPath(project_folder, name.c_str()), model_);
    return Files::kFound;
  }
  if (b_.files.empty()) {
    report_status("Project contains no MODFLOW data, conversion complete.\n");
    return Files::kNone;
  }
  owner_.output_folder("MODFLOW");
  for (const String& f : b_.files) {
    SkFile file;
    file.SetFile(f.c_str());
    Classify(file, model_);
  }
  return Files::kFound;
}

bool MODFLOWbuilder::Run::read_model() {
  // A superfile, discretisation or basic package file that cannot be opened ends the conversion
  // with a message (it would otherwise end silently, and the model not converted would pass for
  // converted).
  if (model_.superfile.GetFilePath().GetLength() == 0) {
    report_error("MODFLOW : Write_File - The project names no superfile (.mfs).\n");
    return false;
  }
  // From here on, what the superfile, the name file and the grid's files hold is told here.
  b_.grid_read = model_.superfile.DiskPath();
  // Missing, a folder or unreadable: the superfile reader would end without a word.
  if (const std::string why = oxu::builders::unreadable(model_.superfile); !why.empty()) {
    report_error("MODFLOW : Write_File - Cannot open the superfile %s: %s.\n", model_.superfile.DiskPath(),
                 why.c_str());
    return false;
  }
  if (!b_.read_MFS(placement_, model_.superfile)) return false;
  return b_.read_MFN(model_.superfile_dir, named_, placement_.name_file);
}

bool MODFLOWbuilder::Run::read_grid() {
  oxu::gms::GridRules rules;
  rules.report = &oxu::Reporter::hooks();
  rules.texts.dis_open_failed = "MODFLOW : Write_File - Cannot open the discretisation file.\n";
  rules.texts.bas_open_failed = "MODFLOW : Write_File - Cannot open the basic package file.\n";
  rules.texts.bas_other_word = nullptr;
  rules.texts.periods_ended = "MODFLOW : Write_File - The discretisation file ends before its %d stress periods.\n";
  rules.texts.bas_no_free = "MODFLOW : Write_File - No FREE line in the basic package file %s.\n";
  rules.hdf5_arrays = true;
  rules.rows_from_top = b_.y_direction == -1;
  // The discretisation file's reading errors name it.
  const std::string disFile = named_.dis_file.DiskPath();
  const std::string heading = oxu::builders::read_error_format(kWho, "translation coordinates", disFile),
                    columns = oxu::builders::read_error_format(kWho, "column coordinates", disFile),
                    rows = oxu::builders::read_error_format(kWho, "row coordinates", disFile),
                    elevations = oxu::builders::read_error_format(kWho, "cell elevation", disFile);
  rules.texts.heading_error = heading.c_str();
  rules.texts.column_error = columns.c_str();
  rules.texts.row_error = rows.c_str();
  rules.texts.elevation_error = elevations.c_str();
  transport_exists_ = model_.transport.FileExists();
  rules.after_heading = [this](int nlay, int, int) {
    if (transport_exists_) return;
    layer_porosity_.assign(static_cast<std::size_t>(nlay), 0.0);
    for (int l = 0; l < nlay; ++l) b_.prompt_layer_porosity(l, &layer_porosity_[static_cast<std::size_t>(l)]);
  };
  // A package file the name file names that cannot be read is said with its path and why.
  auto readable = [](const SkFile& file, const char* what) {
    if (file.GetFilePath().GetLength() == 0) return true;  // the reader says it is missing
    const std::string why = oxu::builders::unreadable(file);
    if (why.empty()) return true;
    report_error("MODFLOW : Write_File - Cannot open the %s %s: %s.\n", what, file.DiskPath(), why.c_str());
    return false;
  };
  if (!readable(named_.dis_file, "discretisation file")) return false;
  if (oxu::gms::ReadDis(named_.dis_file, rules, grid_) != oxu::gms::DisStage::kComplete) return false;
  oxu::gms::TellConfiningBeds(grid_, named_.dis_file, [](const std::string& line) { report_status("%s", line.c_str()); });
  b_.nlayers = grid_.nlay, b_.nrows = grid_.nrow, b_.ncols = grid_.ncol;

  oxu::gms::BasGrid bas_grid;
  bas_grid.nlay = b_.nlayers, bas_grid.nrow = b_.nrows, bas_grid.ncol = b_.ncols;
  bas_grid.col_edges = &grid_.col_edges;
  bas_grid.row_edges = &grid_.row_edges;
  bas_grid.rot_z = placement_.rot_z, bas_grid.origin_x = placement_.origin_x, bas_grid.origin_y = placement_.origin_y;
  bas_grid.inside = [this](double x, double y) { return owner_.inside_extents(x, y); };
  if (!readable(named_.bas6_file, "basic package file")) return false;
  return oxu::gms::ReadBas6(named_.bas6_file, rules, bas_grid, status_) == oxu::gms::BasResult::kDone;
}

bool MODFLOWbuilder::Run::build_mesh() {
  cells_.nrow = b_.nrows, cells_.ncol = b_.ncols, cells_.nlay = b_.nlayers;
  cells_.col_edges = grid_.col_edges.data();
  cells_.row_edges = grid_.row_edges.data();
  cells_.status = status_.status.data();
  cells_.status_cell = b_.nlayers, cells_.status_layer = 1, cells_.status_count = status_.status.size();
  cells_.elev = grid_.elevations.data();
  cells_.elev_cell = b_.nlayers + 1, cells_.elev_surface = 1, cells_.elev_count = grid_.elevations.size();
  HookProgress progress(b_.nrows, b_.ncols, b_.nlayers);
  if (!mesh_.build(cells_, &progress)) {
    report_error("MODFLOW : Write_File - Cannot build the mesh: %s.\n", mesh_.error().c_str());
    return false;
  }
  transform_ = placement_transform(placement_.rot_z, placement_.origin_x, placement_.origin_y, placement_.origin_z);
  return true;
}
