// The project driver: tells an HDF5 project from a text project, routes every keyword line of a
// text project to the builder of its kind, and runs the builders in their fixed order.
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "converters/Hdf5.h"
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
  hdf5_project = false;
  hdf5_group = -1;
  ini_group = -1;
  settings_file = SkFile();
  single_lines_.clear();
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
  errno = 0;
  if (!reader.Open(project_file.DiskPath())) {
    const int reason = errno;
    report_error("GMStoOXU : parse_header - Error opening project file [%s]: %s!\n", project_name().c_str(),
                 reason != 0 ? std::strerror(reason) : "cannot be read");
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

  report_unconverted_lines();

  struct Run {
    bool on;
    FileBuilder* builder;
  };
  const Run order[] = {{do_modflow, &modflow_builder}, {do_mt3d, &mt3d_builder},   {do_femwater, &femw_builder},
                       {do_image, &image_builder},     {do_scat2d, &scat2d_builder}, {do_scat3d, &scat3d_builder},
                       {do_tin, &tin_builder},         {do_grid2d, &grid2d_builder}, {do_borehole, &bore_builder}};
  for (const Run& r : order)
    if (r.on) run_builder(*r.builder);
  return true;
}

namespace {

// The project lines a project converts one of: the keyword; the extension of the files its
// builder converts from such lines ("": any file); whether the last of them is converted (else
// the first); and the extensions the builder reads from such a line ("": any), a line naming a
// file of another being told. Lines of one builder and one extension are one kind.
struct OneOf {
  const char* keyword;
  const char* extension;
  bool last;
  const char* reads;
};
constexpr OneOf kOneOf[] = {
    {"MODFLOW", "mfs", true, ""},      {"MODFSOL", "mfs", true, ""},   {"MT3D", "mts", true, ""},
    {"FEMWATER", "fws", true, "fws"},  {"FEMWSOL", "fws", true, ""},   {"SCAT2D", "xy", true, "xy"},
    {"BHOLE", "bor", true, "bor mat"}, {"MAT", "mat", true, "bor mat"}, {"TIN", "", false, ""},
    {"IMAGE", "", false, ""},          {"IMG", "", false, ""},         {"SCAT3D", "", false, ""},
    {"GRID2D", "", false, ""},
};

const OneOf* one_of(const char* keyword) {
  for (const OneOf& k : kOneOf)
    if (std::strcmp(k.keyword, keyword) == 0) return &k;
  return nullptr;
}

// True when `extension` is one of the blank-separated extensions of `reads`.
bool reads_extension(std::string_view reads, const std::string& extension) {
  while (!reads.empty()) {
    const std::size_t blank = reads.find(' ');
    if (reads.substr(0, blank) == extension) return true;
    if (blank == std::string_view::npos) break;
    reads.remove_prefix(blank + 1);
  }
  return false;
}

}  // namespace

bool GMStoOXU::route_line(SkFileReader& reader) {
  struct Route {
    const char* keyword;
    const char* message;
    FileBuilder* first;
    FileBuilder* second;
  };
  const Route routes[] = {
      {"MODFLOW", "MODFLOW file detected! %s\n", &modflow_builder, &mt3d_builder},
      {"MT3D", "MT3D file detected! %s\n", &mt3d_builder, nullptr},
      {"FEMWATER", "FEMWATER file detected! %s\n", &femw_builder, nullptr},
      {"FEMWSOL", "FEMWATER file detected! %s\n", &femw_builder, nullptr},
      {"PTK", "PTK file detected! %s\n", &modflow_builder, nullptr},
      {"TIN", "TIN file detected! %s\n", &tin_builder, nullptr},
      {"MODFSOL", "MODFLOW file detected! %s\n", &modflow_builder, nullptr},
      {"MT3DSOL", "MODFLOW file detected! %s\n", &modflow_builder, nullptr},
      {"IMAGE", "IMAGE file detected! %s\n", &image_builder, nullptr},
      {"IMG", "GMS 5.0 IMG file detected! %s\n", &image_builder, nullptr},
      {"SCAT3D", "SCAT3D file detected! %s\n", &scat3d_builder, nullptr},
      {"SCAT2D", "SCAT2D file detected! %s\n", &scat2d_builder, nullptr},
      {"GRID2D", "GRID2D file detected! %s\n", &grid2d_builder, nullptr},
      {"STNGS", "STNGS file detected! %s\n", nullptr, nullptr},
      {"BHOLE", "BOREHOLE file detected! %s\n", &bore_builder, nullptr},
      {"MAT", "MAT file detected! %s\n", &bore_builder, nullptr},
      {"DATA", "DATA file detected! %s\n", nullptr, nullptr},
  };
  const String word0 = reader.GetWord(0);
  const String word1 = reader.GetWord(1);
  for (const Route& r : routes) {
    if (std::strcmp(word0.c_str(), r.keyword) != 0) continue;
    report_status(r.message, word1.c_str());
    if (std::strcmp(r.keyword, "DATA") == 0) {
      // A data-set file read past a problem (an unknown card, say) is no failure of the run.
      CountErrors said;
      const bool read = Add_Dataset(word1.c_str());
      note_errors(read, said.count());
    } else {
      // The builders get the path as it stands on disk (the caller's case), to open and to name.
      const SkFile file(project_file.GetDirectoryName(), word1);
      if (std::strcmp(r.keyword, "STNGS") == 0) settings_file = file;
      if (const OneOf* kind = one_of(r.keyword)) {
        const std::string extension = file.GetFileExtension().c_str();
        const bool foreign = *kind->reads != '\0' && !reads_extension(kind->reads, extension);
        if (foreign || *kind->extension == '\0' || extension == kind->extension)
          single_lines_.push_back({r.keyword, word1.c_str(), file.DiskPath(), reader.CurrentLineNumber(), r.first,
                                   kind->extension, kind->last, foreign});
      }
      if (r.first) r.first->add_file(file.DiskPath());
      if (r.second) r.second->add_file(file.DiskPath());
    }
    return true;
  }
  return false;
}

namespace {

std::string ordinal(int n) {
  static const char* const kWords[] = {"first", "second", "third", "fourth", "fifth"};
  if (n >= 1 && n <= 5) return kWords[n - 1];
  return std::to_string(n) + "th";
}

}  // namespace

void GMStoOXU::report_unconverted_lines() {
  const std::pair<const FileBuilder*, bool> switched[] = {
      {&modflow_builder, do_modflow}, {&mt3d_builder, do_mt3d},     {&femw_builder, do_femwater},
      {&image_builder, do_image},     {&scat2d_builder, do_scat2d}, {&scat3d_builder, do_scat3d},
      {&tin_builder, do_tin},         {&grid2d_builder, do_grid2d}, {&bore_builder, do_borehole}};
  auto on = [&](const FileBuilder* b) {
    for (const auto& s : switched)
      if (s.first == b) return s.second;
    return false;
  };
  oxu::InputDamage damage(project_name());
  // A line naming a file its builder does not read.
  for (const SingleLine& l : single_lines_) {
    if (!l.foreign || !on(l.builder)) continue;
    damage.add(l.keyword + " file", l.keyword + " line [" + l.given + "] at line " + std::to_string(l.line) + " of " +
                                        damage.named() + " not converted: [" + l.given + "] is no ." + l.extension +
                                        " file");
  }
  // The lines of each kind past the one converted.
  std::vector<bool> seen(single_lines_.size(), false);
  for (std::size_t first = 0; first < single_lines_.size(); ++first) {
    const SingleLine& head = single_lines_[first];
    if (seen[first] || head.foreign) continue;
    std::vector<const SingleLine*> lines;
    for (std::size_t i = first; i < single_lines_.size(); ++i) {
      const SingleLine& l = single_lines_[i];
      if (l.foreign || l.builder != head.builder || l.extension != head.extension) continue;
      seen[i] = true;
      lines.push_back(&l);
    }
    if (lines.size() < 2 || !on(head.builder)) continue;
    const SingleLine& kept = head.last ? *lines.back() : *lines.front();
    int n = 0;
    for (const SingleLine* l : lines) {
      ++n;
      // A file named again is the one converted.
      if (l == &kept || l->path == kept.path) continue;
      const std::string what = ordinal(n) + " " + l->keyword + " line [" + l->given + "] at line " +
                               std::to_string(l->line) + " of " + damage.named() + " not converted: a project converts one";
      // A file a line names that cannot be read fails the run, whether the line is converted or
      // not (a missing image, whichever IMAGE line names it).
      const std::string why = oxu::builders::unreadable(SkFile(l->path.c_str()));
      if (!why.empty()) {
        report_error("GMStoOXU : parse_header - %s, and [%s] cannot be read: %s\n", what.c_str(), l->given.c_str(),
                     why.c_str());
        continue;
      }
      damage.add(l->keyword + " line", head.last ? what + ", the last ([" + kept.given + "])" : what);
    }
  }
  CountErrors said;
  damage.tell();
  note_errors(true, said.count());
}
