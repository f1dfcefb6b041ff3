// GMStoOXU: the project converter behind the flat C interface. It holds the options of one
// conversion, the project file and destination folder, the HDF5 state of an HDF5 project, the
// project's material table, one builder of each kind and the data sets read from the project.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Sk1DArray.h"
#include "foundation/SkFile.h"
#include "foundation/String.h"
#include "project/Builders.h"
#include "project/GMSDataSet.h"
#include "project/ProjectLines.h"

namespace oxu::cards {
class GmsCardFile;
}
namespace oxu::h5 {
class Handle;
}

class GMStoOXU {
 public:
  GMStoOXU();
  ~GMStoOXU();
  GMStoOXU(const GMStoOXU&) = delete;
  GMStoOXU& operator=(const GMStoOXU&) = delete;

  // Sets the destination when the path names an existing folder; otherwise reports the problem
  // and keeps the earlier destination.
  void set_destination(const char* path);
  // The conversion: reads the project and runs the builders. False only when a text project
  // cannot be opened or holds no project line. Sets last_status.
  bool parse_header();
  // Reads a data-set file named relative to the project's folder into `datasets`: binary when
  // it begins with the word 3000 or 28, ASCII (plain or gzip) otherwise. Data sets read whole
  // before a failure stay; the one the failure cut is dropped.
  bool Add_Dataset(const char* name);
  // The same for a data-set file found already (named relative to another file); `given` is the
  // name as the naming file wrote it.
  bool add_dataset_file(const SkFile& file, const char* given);
  bool read_ascii(const char* path);
  bool read_binary(const char* path);

  // The value of the key in the section "Units" of the settings file, or the default; at most
  // size - 1 (and at most 19) characters and a terminating zero.
  void lookup_units(const char* key, const char* def, char* buffer, std::size_t size = 20) const;
  // The value of the key in the "Ini" group of an HDF5 project, searched from the section's
  // entry on; empty (and said) when missing. Usable while the builders of an HDF5 run run.
  void lookup_property(const String& section, const String& key, String& result) const;

  // True when cropping is off or the point lies in the box (bounds included; NaN is inside).
  bool inside_extents(double x, double y) const;
  oxu::GMSDataSet* new_dataset();
  int count_datasets_with_id(double key) const;
  oxu::GMSDataSet* find_dataset_by_id(int n, double key) const;
  void lookup_material(int id, int& position, String& name) const;

  // The folder a builder writes into: the destination (in the caller's case), or its subfolder
  // for the kind (lower case, created when missing) when subfolders are used. `sub` is the
  // kind's folder name, as "MODFLOW".
  std::string output_folder(const char* sub) const;
  // The path of a file the converter creates: the folder and the name in lower case.
  static std::string output_path(const std::string& folder, const std::string& name);

  bool compress = true;
  bool hdf5_project = false;
  bool crop = false;
  bool use_subfolders = false;
  // A MODFLOW model is converted in this run (an HDF5 project may list it after FEMWATER).
  bool modflow_in_run = false;
  // An HDF5 project's solutions hold an MT3D solution to convert (it may be listed after FEMWATER).
  bool mt3d_in_run = false;
  // The grid side files written in this run, each with the superfile of its grid: the MODFLOW and
  // the MT3D conversion of one grid write each once, whichever comes first.
  std::map<std::string, std::string> grid_sides_written;
  SkFile settings_file;
  SkFile project_file;
  SkFile destination;
  // HDF5 identifiers (the library's 64-bit hid_t).
  std::int64_t hdf5_group = -1;
  std::int64_t ini_group = -1;
  Sk1DArray<int> material_ids;
  Sk1DArray<String> material_names;
  bool do_modflow = true, do_mt3d = true, do_femwater = true, do_image = true, do_scat3d = true,
       do_scat2d = true, do_grid2d = true, do_tin = true, do_borehole = true;
  double xmin = 0.0, ymin = 0.0, xmax = 0.0, ymax = 0.0;
  MODFLOWbuilder modflow_builder;
  MT3Dbuilder mt3d_builder;
  FEMWbuilder femw_builder;
  IMAGEbuilder image_builder;
  SCAT3Dbuilder scat3d_builder;
  SCAT2Dbuilder scat2d_builder;
  GRID2Dbuilder grid2d_builder;
  TINbuilder tin_builder;
  BOREbuilder bore_builder;
  std::list<std::unique_ptr<oxu::GMSDataSet>> datasets;
  // The outcome of the last conversion (GMSTOOXU_*).
  int last_status = -1;

 private:
  // The project file's name (with extension, no folder) as it stands on disk, for messages.
  std::string project_name() const;
  // Clears what an earlier conversion on the object left.
  void start_run();
  // The nine builders, in the order of the object-type flags.
  std::array<FileBuilder*, 9> builders();
  bool read_project();
  bool parse_text_project();
  void parse_hdf5_project();
  // False when the line names no known kind.
  bool route_line(class SkFileReader& reader);
  // The file lines of the project (all but DATA), in project order: each line's keyword row, its
  // word 1, the file it names (as found on disk), its line number and what its builders convert
  // of that file (Nothing: a file of an extension they do not read).
  struct FileLine {
    const oxu::project::ProjectLine* row;
    std::string given, path;
    int line;
    oxu::project::Converts what;
    std::string keyword() const { return row->keyword; }
  };
  std::vector<FileLine> lines_;
  bool mt3d_line_ = false;  // the project has an MT3D line
  // Hands the builders the file lines they convert (of a thing a project converts one of: the
  // one line the table picks) and sets the settings file; tells the lines not converted, for the
  // kinds converted. A line's file that cannot be read fails the run, converted or not.
  void route_file_lines();
  // The builder of a kind, and whether the run converts with it (switched on; the MT3D builder
  // only for a project that names a species file).
  FileBuilder* builder_of(oxu::project::Builder b);
  bool converts_with(oxu::project::Builder b) const;
  // Builders that do not run: a line of theirs was told, and they were given nothing to convert.
  std::vector<const FileBuilder*> told_only_;
  bool data_parse(oxu::cards::GmsCardFile& file, oxu::GMSDataSet& set);
  // Removes a data set whose reading failed (null: none), so that no builder converts it.
  void drop_dataset(const oxu::GMSDataSet* set);
  // The two walks over an HDF5 project's root group, one member at a time.
  int read_material_names(std::int64_t root, const std::string& name, oxu::h5::Handle& ini);
  bool read_material_table(std::int64_t group, const std::string& path);
  int scan_hdf5_modules(std::int64_t root, const std::string& name);
  void run_builder(FileBuilder& builder, std::int64_t group);
  // Tells the entries of the "Model Files" list of the group that the run's solutions do not
  // convert: of a thing a solution converts one of (a superfile, a species file, a FEMWATER
  // solution), every entry but the last naming another file.
  void tell_model_files(std::int64_t group, bool femwater);
  // Runs a builder's Write_File, noting whether it failed (false after an error of its own).
  void run_builder(FileBuilder& builder);
  // Notes the errors a builder or a data-set read reported: gone on past when it ended true, a
  // failure when it ended false.
  void note_errors(bool done, int errors);
  int builder_errors_ = 0;  // errors the builders and data-set reads of the run reported
  bool builder_failed_ = false;
  // The tables of the "Ini" group as lookup_property reads them: once per group, each at the
  // first lookup that needs it, so that damage in them is told once.
  struct IniTables {
    std::int64_t group = -1;
    bool names_read = false, values_tried = false, values_read = false;
    std::vector<std::string> names, values;
  };
  mutable IniTables ini_tables_;
  bool read_ini_table(const char* name, std::vector<std::string>& entries) const;
};

extern "C" {
// Outcomes of a conversion, as GMStoOXU_Last_Status gives them.
enum {
  GMSTOOXU_NOT_RUN = -1,    // no conversion has run on this handle (or no handle)
  GMSTOOXU_SUCCEEDED = 0,   // nothing reached the error hook: every model converted was written
                            // whole (a kind with nothing to convert fails nothing)
  GMSTOOXU_FAILED = 1,      // the project could not be read, or a failure was reported through
                            // the error hook (by the driver, or by a builder that gave up, a file
                            // of a model that could not be written, the disk full, say): the
                            // hook said why; the files written whole before stay, and nothing
                            // else was removed
  GMSTOOXU_RUNNING = 2,     // asked while the conversion runs (from a hook)
  GMSTOOXU_WITH_ERRORS = 3, // the conversion went to its end past errors it reported through the
                            // error hook (a head or budget file missing, a step without heads, an
                            // unknown card, values that are no numbers, say): the files standing
                            // are whole; what the messages name may be missing or partly converted
};

GMStoOXU* GMStoOXU_new();
void GMStoOXU_delete(GMStoOXU* h);
GMStoOXU* GMStoOXU_Set_Project(GMStoOXU* h, const char* path);
GMStoOXU* GMStoOXU_Set_Destination(GMStoOXU* h, const char* path);
GMStoOXU* GMStoOXU_Compress(GMStoOXU* h, int compress);
GMStoOXU* GMStoOXU_Object_Types(GMStoOXU* h, int modflow, int mt3d, int femwater, int image, int scat3d,
                                int scat2d, int grid2d, int tin, int borehole);
GMStoOXU* GMStoOXU_Extents(GMStoOXU* h, int crop, double xmin, double ymin, double xmax, double ymax);
GMStoOXU* GMStoOXU_Use_Subfolders(GMStoOXU* h, int use);
// Runs the conversion; returns the handle it was given. Its outcome: GMStoOXU_Last_Status.
GMStoOXU* GMStoOXU_parse_project(GMStoOXU* h);
// The outcome of the last GMStoOXU_parse_project on the handle: one of GMSTOOXU_*.
int GMStoOXU_Last_Status(const GMStoOXU* h);
}
