// The project driver: tells an HDF5 project from a text project, routes every keyword line of a
// text project to the builder of its kind, and runs the builders in their fixed order.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "converters/gms/Hdf5.h"
#include "converters/InputDamage.h"
#include "converters/ModelText.h"
#include "converters/formats/StagedFile.h"
#include "foundation/SkFileReader.h"
#include "project/GMStoOXU.h"
#include "project/builders/BuilderSupport.h"
#include "converters/HostHooks.h"

bool GMStoOXU::parse_header() {
  last_status = GMSTOOXU_RUNNING;
  // The outcome is what the run reported. Failed: an error the driver itself reported (the
  // project or destination missing, no project line, an HDF5 group that cannot be read), a
  // builder or a data-set read that ended with false after an error of its own, or a file that
  // could not be written. With errors: the builders and data-set reads went on past errors they
  // reported (a step without heads, a result file missing, an unknown card). A builder with
  // nothing to convert fails nothing, nor does one whose false follows a status line only (the
  // borehole builder's without boreholes).
  // A failure that ends the run with an exception leaves the status running, and the C
  // interface makes it failed.
  CountErrors errors;
  oxu::formats::OutputRun files;
  start_run();
  const bool read = read_project();
  const bool failed =
      !read || errors.count() > builder_errors_ || builder_failed_ || files.failed();
  last_status = failed ? GMSTOOXU_FAILED : errors.count() > 0 ? GMSTOOXU_WITH_ERRORS : GMSTOOXU_SUCCEEDED;
  return read;
}

void GMStoOXU::start_run() {
  // A conversion starts from what a fresh object holds: nothing of an earlier project on the
  // handle (its road, groups, files, data sets, settings, materials) is seen by this one. The
  // caller's options stay.
  builder_errors_ = 0;
  builder_failed_ = false;
  modflow_in_run = false;
  mt3d_in_run = false;
  grid_sides_written.clear();
  hdf5_project = false;
  hdf5_group = -1;
  ini_group = -1;
  settings_file = SkFile();
  lines_.clear();
  mt3d_line_ = false;
  told_only_.clear();
  material_ids.set_size(0, 0);
  material_names.set_size(0, String(""));
  datasets.clear();
  for (FileBuilder* b : builders()) b->files.clear();
  modflow_builder.start_run();
  grid2d_builder.start_run();
  image_builder.start_run();
  bore_builder.materials.clear();
  bore_builder.bores.clear();
}

void GMStoOXU::run_builder(FileBuilder& builder) {
  CountErrors said;
  // Each builder's run is the writer of its files: it may write again only files of its own.
  oxu::formats::OutputRun writer;
  const bool converted = builder.Write_File();
  note_errors(converted, said.count());
}

void GMStoOXU::note_errors(bool done, int errors) {
  builder_errors_ += errors;
  if (!done && errors > 0) builder_failed_ = true;
}

std::string GMStoOXU::project_name() const {
  const std::string path = project_file.DiskPath();
  return path.substr(path.find_last_of('/') + 1);
}

bool GMStoOXU::read_project() {
  if (!project_file.FileExists()) report_error("GMStoOXU : parse_header - Project source must be set before parsing\n");
  if (!destination.FileExists())
    report_error("GMStoOXU : parse_header - Destination folder must be set before parsing\n");
  report_status("Opening file");
  report_status("%s", project_file.DiskPath());

  if (project_file.FileExists() && oxu::h5::IsHdf5File(project_file.DiskPath())) {
    parse_hdf5_project();
    return true;
  }
  return parse_text_project();
}

bool GMStoOXU::parse_text_project() {
  report_status("Old file type");
  SkFileReader reader;
  if (!reader.Open(project_file.DiskPath())) {
    const std::string& reason = reader.OpenCause();
    report_error("GMStoOXU : parse_header - Error opening project file [%s]: %s!\n", project_name().c_str(),
                 reason.empty() ? "cannot be read" : reason.c_str());
    return false;
  }
  report_status("file opened normally\n");
  if (use_subfolders) report_status("Organizing output into subfolders.");
  report_status(compress ? "Using compressed .efz file format." : "Using uncompressed .eff file format.");
  if (crop) {
    report_status("Cropping data to extents:");
    report_status("Xmin:\t%15.4lf\tYmin:\t%15.4lf\n", xmin, ymin);
    report_status("Xmax:\t%15.4lf\tYmax:\t%15.4lf\n", xmax, ymax);
  }
  report_status("%s\n", std::string(60, '_').c_str());
  report_status("Parsing Project file.\n\n");

  int projectLines = 0;  // lines of a known kind
  while (reader.isOpened() && !reader.isEOF()) {
    const int words = oxu::read_model_line(reader);
    report_status("%s", reader.CurrentLine().c_str());
    // A last line without a line end arrives together with the end of the input: it is acted
    // on like every other line.
    if (words > 0 && route_line(reader)) ++projectLines;
    if (!reader.isOpened() || reader.isEOF()) {
      report_status(" - Project file read - Converting files\n");
      break;
    }
  }
  reader.Close();
  // An empty file, or one of other bytes (binary, random), is no project: nothing to run.
  if (projectLines == 0) {
    report_error("GMStoOXU : parse_header - no project lines found in [%s]\n", project_name().c_str());
    return false;
  }

  route_file_lines();

  struct Run {
    bool on;
    FileBuilder* builder;
  };
  const Run order[] = {{do_modflow, &modflow_builder}, {do_mt3d, &mt3d_builder},   {do_femwater, &femw_builder},
                       {do_image, &image_builder},     {do_scat2d, &scat2d_builder}, {do_scat3d, &scat3d_builder},
                       {do_tin, &tin_builder},         {do_grid2d, &grid2d_builder}, {do_borehole, &bore_builder}};
  for (const Run& r : order) {
    const bool told = std::find(told_only_.begin(), told_only_.end(), r.builder) != told_only_.end();
    if (r.on && !told) run_builder(*r.builder);
  }
  return true;
}

bool GMStoOXU::route_line(SkFileReader& reader) {
  const String word0 = reader.GetWord(0);
  const String word1 = reader.GetWord(1);
  const oxu::project::ProjectLine* row = oxu::project::project_line(word0.c_str());
  if (row == nullptr) return false;
  report_status(row->message, word1.c_str());
  if (row->files[0].what == oxu::project::Converts::DataSets) {
    // A data-set file read past a problem (an unknown card, say) is no failure of the run.
    CountErrors said;
    const bool read = Add_Dataset(word1.c_str());
    note_errors(read, said.count());
    return true;
  }
  // The builders get the path as it stands on disk (the caller's case), to open and to name.
  const SkFile file(project_file.GetDirectoryName(), word1);
  if (row->builders[0] == oxu::project::Builder::Mt3d) mt3d_line_ = true;
  lines_.push_back({row, word1.c_str(), file.DiskPath(), reader.CurrentLineNumber(),
                    oxu::project::converts(*row, file.GetFileExtension().c_str())});
  return true;
}

namespace {

std::string ordinal(int n) {
  static const char* const kWords[] = {"first", "second", "third", "fourth", "fifth"};
  if (n >= 1 && n <= 5) return kWords[n - 1];
  return std::to_string(n) + "th";
}

}  // namespace

FileBuilder* GMStoOXU::builder_of(oxu::project::Builder b) {
  using B = oxu::project::Builder;
  switch (b) {
    case B::Modflow: return &modflow_builder;
    case B::Mt3d: return &mt3d_builder;
    case B::Femwater: return &femw_builder;
    case B::Image: return &image_builder;
    case B::Scat2d: return &scat2d_builder;
    case B::Scat3d: return &scat3d_builder;
    case B::Tin: return &tin_builder;
    case B::Grid2d: return &grid2d_builder;
    case B::Bore: return &bore_builder;
    case B::None: break;
  }
  return nullptr;
}

bool GMStoOXU::converts_with(oxu::project::Builder b) const {
  using B = oxu::project::Builder;
  switch (b) {
    case B::Modflow: return do_modflow;
    case B::Mt3d:
      // The MT3D builder converts the MODFLOW model beneath an MT3D solution only.
      return do_mt3d && mt3d_line_;
    case B::Femwater: return do_femwater;
    case B::Image: return do_image;
    case B::Scat2d: return do_scat2d;
    case B::Scat3d: return do_scat3d;
    case B::Tin: return do_tin;
    case B::Grid2d: return do_grid2d;
    case B::Bore: return do_borehole;
    case B::None: break;
  }
  return true;  // the settings file serves every kind
}

void GMStoOXU::route_file_lines() {
  using oxu::project::Converts;
  auto converted = [&](const FileLine& l) {
    return converts_with(l.row->builders[0]) ||
           (l.row->builders[1] != oxu::project::Builder::None && converts_with(l.row->builders[1]));
  };
  oxu::InputDamage damage(project_name());
  auto at = [&](const FileLine& l) {
    return l.keyword() + " line [" + l.given + "] at line " + std::to_string(l.line) + " of " + damage.named() +
           " not converted: ";
  };
  // A line naming a file its builders do not read.
  for (const FileLine& l : lines_) {
    if (l.what != Converts::Nothing || !converted(l)) continue;
    // Missing or a folder: told as such, and a failure, as for a line of the builder's own kind.
    if (const std::string why = oxu::builders::unreadable(SkFile(l.path.c_str())); !why.empty()) {
      report_error("GMStoOXU : parse_header - %s[%s] cannot be read: %s\n", at(l).c_str(), l.given.c_str(), why.c_str());
      continue;
    }
    damage.add(l.keyword() + " file",
               at(l) + "[" + l.given + "] is no " + oxu::project::extensions_of(*l.row) + " file");
  }
  // The lines of each thing to convert: the one the table picks (a project converts one), or all;
  // the file of a line picked goes to the builders of every line of its thing (a MODFSOL
  // superfile after a MODFLOW line is the grid beneath the MT3D solution too).
  struct Given {
    const FileLine* line;
    std::vector<oxu::project::Builder> builders;
  };
  std::vector<Given> given;
  auto builders_of = [](const FileLine& l) {
    return std::vector<oxu::project::Builder>(std::begin(l.row->builders), std::end(l.row->builders));
  };
  std::vector<bool> seen(lines_.size(), false);
  for (std::size_t first = 0; first < lines_.size(); ++first) {
    if (seen[first] || lines_[first].what == Converts::Nothing) continue;
    const Converts what = lines_[first].what;
    std::vector<const FileLine*> group;
    for (std::size_t i = first; i < lines_.size(); ++i)
      if (lines_[i].what == what) seen[i] = true, group.push_back(&lines_[i]);
    const oxu::project::Conversion conversion = oxu::project::conversion_of(what);
    if (!conversion.one) {
      for (const FileLine* l : group) given.push_back({l, builders_of(*l)});
      continue;
    }
    const FileLine* kept = nullptr;
    for (const FileLine* l : group)
      if (kept == nullptr || l->row->rank > kept->row->rank || (conversion.last && l->row->rank == kept->row->rank))
        kept = l;
    std::vector<oxu::project::Builder> feeds;
    for (const FileLine* l : group)
      for (oxu::project::Builder b : l->row->builders)
        if (std::find(feeds.begin(), feeds.end(), b) == feeds.end()) feeds.push_back(b);
    given.push_back({kept, feeds});
    bool on = false;
    for (const FileLine* l : group) on = on || converted(*l);
    if (!on) continue;
    int n = 0;
    for (const FileLine* l : group) {
      ++n;
      // A file named again is the one converted.
      if (l == kept || l->path == kept->path) continue;
      std::string told = ordinal(n) + " " + at(*l) + "a project converts one";
      if (conversion.last) told += ", the last ([" + kept->given + "])";
      // A line not converted is told with the cause when its file cannot be read either, as an
      // HDF5 project's list entry is: the run goes on with the line converted (a missing
      // porosity file is no cause: the porosities are asked for).
      const std::string why =
          what == Converts::Transport ? std::string() : oxu::builders::unreadable(SkFile(l->path.c_str()));
      if (!why.empty()) told += ", and [" + l->given + "] cannot be read: " + why;
      damage.add(l->keyword() + " line", told);
    }
  }
  // The builders get the files in project order.
  std::sort(given.begin(), given.end(), [](const Given& a, const Given& b) { return a.line < b.line; });
  for (const Given& g : given) {
    const FileLine* l = g.line;
    if (l->what == Converts::Settings) {
      settings_file = SkFile(l->path.c_str());
      // A settings file the project names that cannot be read fails the run; the units fall back
      // to their defaults.
      if (const std::string why = oxu::builders::unreadable(settings_file); !why.empty())
        report_error(
            "GMStoOXU : parse_header - Cannot read the settings file [%s] (STNGS line at line %d of [%s]): %s\n",
            l->given.c_str(), l->line, project_name().c_str(), why.c_str());
    }
    for (oxu::project::Builder b : g.builders)
      if (FileBuilder* builder = builder_of(b)) builder->add_file(l->path.c_str());
  }
  // A builder one of whose own lines was told for its extension, and that is given nothing of
  // what it cannot convert without, does not run: it would say the project holds none of its
  // data, after the line was told.
  for (const FileLine& l : lines_) {
    const oxu::project::Builder b = l.row->builders[0];
    if (l.what != Converts::Nothing || builder_of(b) == nullptr) continue;
    const bool primary = std::any_of(given.begin(), given.end(),
                                     [&](const Given& g) { return g.line->what == oxu::project::primary_of(b); });
    if (!primary && std::find(told_only_.begin(), told_only_.end(), builder_of(b)) == told_only_.end())
      told_only_.push_back(builder_of(b));
  }
  CountErrors said;
  damage.tell();
  note_errors(true, said.count());
}
