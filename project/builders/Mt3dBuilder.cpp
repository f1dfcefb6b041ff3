// MT3Dbuilder: the MT3D transport solution of a project. It reads the MODFLOW grid beneath it,
// weighs every node of the grid's mesh against its neighbouring cells, reads the species, the
// reference time and the time unit of the species file (.mts), then reads the species'
// concentration files side by side and writes one field file per output time and a
// time-control file that lists them. The field files name the node, layer, elevation and
// connectivity files of the grid; this conversion writes those that no conversion of the same
// grid earlier in the run wrote.
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "converters/gms/Hdf5.h"
#include "converters/ModelPath.h"
#include "converters/output/NodeMesh.h"
#include "converters/mt3d/SpeciesFile.h"
#include "converters/mt3d/TransportInactive.h"
#include "project/Builders.h"
#include "project/GMStoOXU.h"
#include "project/ProjectLines.h"
#include "converters/HostHooks.h"
#include "converters/Reporter.h"
#include "project/builders/Mt3dConcentrations.h"
#include "project/builders/Mt3dGrid.h"
#include "converters/formats/FieldFile.h"
#include "converters/formats/SideFiles.h"
#include "converters/formats/StepNames.h"
#include "project/builders/BuilderSupport.h"
#include "project/builders/GridSideFiles.h"

namespace {

const char* const kNoData = "Project contains no MT3D data, conversion complete.\n";
// The most entries of an HDF5 solution's model file list that are read.
constexpr std::uint64_t kMaxModelFiles = 1u << 16;

// The paths of the solution's input files: the builder's file list, or the "Model Files" data
// set of an HDF5 project's group. False after a reported failure.
bool input_paths(const GMStoOXU& c, const std::vector<String>& files, std::vector<SkFile>& out) {
  if (!c.hdf5_project) {
    for (const String& f : files) out.emplace_back(f.c_str());
    return true;
  }
  std::vector<std::string> names;
  std::string why;
  oxu::h5::StringLimits limits;
  limits.max_elements = kMaxModelFiles;
  if (!oxu::h5::ReadStrings(c.hdf5_group, "Model Files", names, limits, why)) {
    report_error("MT3D : Write_File - Cannot read the model file list: %s\n",
                 oxu::builders::named_failure(c.hdf5_group, "Model Files", why).c_str());
    return false;
  }
  const String folder = c.project_file.GetDirectoryName();
  for (const std::string& name : names) out.push_back(oxu::ResolveModelPath(folder, name.c_str()));
  return true;
}

// One conversion: the state that lives from the grid to the last output time.
class Mt3dRun {
 public:
  // `sides`: the grid side files the run wrote (the converter's), noted as this conversion writes.
  Mt3dRun(const GMStoOXU& c, oxu::builders::GridSidesWritten& sides) : c_(c), sides_(sides) {}
  bool run(const SkFile& superfile, const SkFile& speciesFile);
  // After a failure: closes the time-control file (when open) at the output times it names.
  // False, always.
  bool failed();

 private:
  // Writes the file of an output time and names it in the time-control file; false (reported)
  // when the file could not be written.
  bool write_output_time(double time);
  // The grid side files the field files name, but for those a conversion of this grid earlier in
  // the run wrote; false when one could not be written (reported).
  bool write_geometry();
  // The concentration of a species in a cell; 0 before the species' first output time.
  double concentration(std::size_t species, long long cell) const {
    const std::vector<double>& row = conc_[species];
    return cell >= 0 && static_cast<std::size_t>(cell) < row.size() ? row[static_cast<std::size_t>(cell)] : 0.0;
  }

  const GMStoOXU& c_;
  oxu::builders::GridSidesWritten& sides_;
  oxu::mt3d::Grid grid_;
  oxu::NodeMesh mesh_;
  oxu::SpeciesFile species_;
  oxu::AutomationDate reference_;
  std::string folder_;
  std::string speciesTitle_;
  std::string tcfName_;
  SkFile superfile_;  // of the grid
  bool sidesWritten_ = false;
  bool stop_ = false;  // the side files or the time-control file could not be written (said)
  oxu::formats::TextOut tcf_;
  oxu::formats::Mt3dStepFile layout_;
  std::vector<std::vector<double>> conc_;  // per species, per cell (empty: all 0)
  // What stands for a cell without transport, and how many such values of active cells were
  // written as 0.
  oxu::TransportMarkers markers_;
  long long markerCount_ = 0;
  oxu::formats::StepTimeTexts timeTexts_{6};  // output times that print alike take names apart
};

bool Mt3dRun::run(const SkFile& superfile, const SkFile& speciesFile) {
  // Without a species file there is nothing to convert, and the grid is not read.
  if (speciesFile.GetFilePath().GetLength() == 0) {
    report_status("%s", kNoData);
    return true;
  }
  {
    // The MODFLOW conversion of the run read this grid and told its damage: it is not told again
    // (but for a stop of this read where that conversion went on, which is this read's own).
    HeldMessages said;
    std::optional<HoldMessages> hold;
    const MODFLOWbuilder& modflow = c_.modflow_builder;
    const bool told = !modflow.grid_read.empty() && modflow.grid_read == superfile.DiskPath();
    if (told) hold.emplace(said);
    const bool read = oxu::mt3d::ReadGrid(superfile, c_, grid_) && oxu::mt3d::BuildMesh(grid_, mesh_);
    hold.reset();
    if (read || modflow.grid_stopped) std::erase_if(said.messages, [](const auto& m) { return m.first; });
    said.say();
    if (!read) return false;
  }
  // A species file the project names that cannot be read is not converted: said, and a failure.
  const std::string why = oxu::builders::unreadable(speciesFile);
  if (!why.empty()) {
    report_error("MT3D : Write_File - Error opening .mts file [%s]: %s\n", speciesFile.DiskPath(), why.c_str());
    return false;
  }
  folder_ = c_.output_folder("MT3D");

  oxu::SpeciesFileRules rules;
  rules.units_word = 2;
  rules.short_reftime_fails = true;
  if (oxu::ReadSpeciesFile(speciesFile, rules, species_, oxu::Reporter::hooks()) != oxu::SpeciesFileResult::Read)
    return false;
  if (species_.names.empty()) {
    // Without a species there is no concentration file whose end could end the reading.
    report_error("MT3D : Write_File - No species (SPC) in .mts file [%s]\n", speciesFile.GetFileName().c_str());
    return false;
  }
  // A reference time that is no calendar date counts from day 0, as its conversion left it.
  reference_ = oxu::AutomationDate{species_.ref_time.value, true};
  speciesTitle_ = speciesFile.GetFileTitle().c_str();

  tcfName_ = oxu::LowerCase(std::string("MT3D_") + c_.project_file.GetFileTitle().c_str() + ".tcf");
  std::string unread;
  markers_ = oxu::TransportMarkersOf(oxu::DiskFolder(speciesFile), speciesFile.GetFileTitle(), grid_.nlay(),
                                     grid_.nrow(), grid_.ncol(), unread);
  if (!unread.empty()) report_status("MT3D : Write_File - %s\n", unread.c_str());

  // The time-control file is written with the first output time. From then on every failure
  // closes it first, naming the output times written before it; before then a failure leaves
  // the one of an earlier conversion as it was.
  const int nspec = static_cast<int>(species_.names.size());
  oxu::mt3d::Concentrations files;
  if (!files.open(speciesFile, nspec)) return failed();

  layout_.nnodes = static_cast<int>(mesh_.active_nodes());
  layout_.species = nspec;
  layout_.speciesNames = species_.names;
  layout_.xyzName = "node_coordinates.xyz";
  layout_.connName = "connectivity.conn";
  layout_.activePerLayer = grid_.bas.active;
  layout_.layerAndElevation = true;
  layout_.generalPrefix = c_.use_subfolders;

  conc_.assign(species_.names.size(), {});
  superfile_ = superfile;
  GMS_StartProgress(0, oxu::mt3d::truncated(grid_.dis.total_length));
  report_status("Writing MT3D Output files :\n");
  // An output time whose file cannot be written is reported and left out of the time-control
  // file; the next one follows, and the conversion counts as failed.
  bool allWritten = true;
  for (;;) {
    const oxu::mt3d::Pass pass = files.pass(grid_.cells(), conc_);
    if (pass.failed) return failed();
    if (pass.output && !write_output_time(pass.time)) allWritten = false;
    if (stop_) return failed();
    if (pass.ended) break;
  }
  for (const std::string& path : files.without_output_time())
    report_error("MT3D : Write_File - No output time (card 200) in %s: %s\n", path.c_str(),
                 tcf_.is_open() ? "its concentrations written as 0" : "nothing converted");
  // No output time was written: there is no time-control file to write.
  if (markerCount_ > 0)
    report_status(
        "MT3D : Write_File - %lld concentrations of cells without transport (%s) written as 0 and left "
        "out of the node values\n",
        markerCount_, markers_.text().c_str());
  if (!tcf_.is_open()) return false;
  const std::string tcfShown = tcf_.name();
  if (!oxu::builders::close_output(tcf_, "MT3D")) return false;
  report_status("   %s\n", tcfShown.c_str());
  return allWritten;
}

bool Mt3dRun::write_geometry() {
  const std::string general = c_.use_subfolders ? c_.output_folder("GENERAL") : folder_;
  oxu::builders::GridPlacement placement;
  placement.rot_z = grid_.rot_z, placement.origin_x = grid_.origin_x, placement.origin_y = grid_.origin_y;
  return oxu::builders::write_grid_side_files(general, c_.compress, "MT3D", "\n", mesh_, grid_.cell_grid(), placement,
                                              superfile_.DiskPath(), sides_);
}

bool Mt3dRun::failed() {
  if (tcf_.is_open()) oxu::builders::close_output(tcf_, "MT3D");
  return false;
}

bool Mt3dRun::write_output_time(double time) {
  // The side files the output times name come before the first of them: a conversion that stops
  // at a damaged concentration file leaves no step file that names a file not there.
  if (!sidesWritten_ && !write_geometry()) {
    stop_ = true;
    return false;
  }
  sidesWritten_ = true;
  const std::string name = oxu::formats::mt3d_step_file_name(speciesTitle_, timeTexts_.next(time), c_.compress);
  const std::string path = GMStoOXU::output_path(folder_, name);
  report_status("   %s\n", path.substr(path.find_last_of('/') + 1).c_str());
  const std::string date = oxu::formats::step_date_text(reference_, time, species_.units.c_str());

  oxu::formats::FieldFileWriter out;
  if (!out.open(path, c_.compress)) {
    report_error("MT3D : Write File - Cannot open %s for writing: %s.\n", path.c_str(), out.reason().c_str());
    return false;
  }
  oxu::formats::write_mt3d_step_definitions(out, layout_);
  const std::size_t nspec = species_.names.size();

  out.line("NODE_DATA_START");
  mesh_.for_each_active_node([&](int, int, int, int, long long node) {
    for (std::size_t s = 0; s < nspec; ++s)
      out.lf(mesh_.weighted_kept(
                 node, [&](int cell) { return concentration(s, cell); }, markers_))
          .blank();
    out.end();
  });

  out.line("CELL_DATA_START");
  const int nrow = grid_.nrow(), ncol = grid_.ncol();
  for (int l = 0; l < grid_.nlay(); ++l)
    for (int r = nrow - 1; r >= 0; --r)
      for (int c = 0; c < ncol; ++c) {
        if (grid_.status(l, r, c) == 1) {
          const std::size_t cell = (static_cast<std::size_t>(l) * nrow + r) * ncol + c;
          for (std::size_t s = 0; s < nspec; ++s) {
            const double v = concentration(s, static_cast<long long>(cell));
            const bool marker = markers_(v);
            markerCount_ += marker;
            out.lf(marker ? 0.0 : v).blank();
          }
        }
        out.end();
      }
  // The step is named in the time-control file once its file is complete.
  if (!oxu::builders::close_output(out, "MT3D")) return false;
  if (!tcf_.is_open() && !tcf_.open(GMStoOXU::output_path(folder_, tcfName_), false)) {
    report_error("MT3D : Write File - Error opening .tcf file %s for output: %s\n", tcf_.path().c_str(),
                 tcf_.reason().c_str());
    stop_ = true;
    return false;
  }
  oxu::formats::write_time_control_step(tcf_, date, name);
  return true;
}

}  // namespace

bool MT3Dbuilder::Write_File() {
  report_status("%s\n", std::string(60, '_').c_str());
  report_status("Converting MT3D data into the TCF file format.\n\n");
  if (converter == nullptr) return false;
  const GMStoOXU& c = *converter;
  if (c.hdf5_project) {
    if (c.hdf5_group < 0) {
      report_status("Invalid Model Data.\n");
      return false;
    }
    report_status("Doing mt3d solution");
    c.output_folder("MT3D");
  } else if (files.empty()) {
    report_status("%s", kNoData);
    return true;
  }

  std::vector<SkFile> paths;
  if (!input_paths(c, files, paths)) return false;
  SkFile superfile, speciesFile;
  for (const SkFile& f : paths) {
    const oxu::project::Converts what = oxu::project::converts(oxu::project::Builder::Mt3d, f);
    if (what == oxu::project::Converts::Superfile) superfile = f;
    if (what == oxu::project::Converts::Species) speciesFile = f;
  }
  Mt3dRun run(c, converter->grid_sides_written);
  try {
    return run.run(superfile, speciesFile);
  } catch (const std::bad_alloc&) {
    report_error("MT3D : Write_File - Not enough memory, conversion stopped.\n");
    return run.failed();
  }
}
