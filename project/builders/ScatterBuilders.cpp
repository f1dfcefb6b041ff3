// The scatter point builders. A 3-D scatter set becomes one scatter CSV file with a column per
// data set; a 2-D scatter set becomes one surface file per data set. An HDF5 project hands over
// one set group at a time; a text project names a scatter file whose "BEGSET" .. "ENDSET"
// blocks are converted one after another.
#include <string>
#include <vector>

#include "converters/Hdf5.h"
#include "converters/ModelText.h"
#include "project/Builders.h"
#include "project/GMStoOXU.h"
#include "converters/HostHooks.h"
#include "project/OutputName.h"
#include "project/builders/BuilderSupport.h"
#include "converters/formats/SurfaceFiles.h"

namespace {

namespace h5 = oxu::h5;
using oxu::model_word;
using oxu::read_model_line;
using oxu::builders::OutputFile;
using oxu::builders::output_file;
using oxu::builders::output_file_name;
using oxu::formats::TextOut;

// The keys of scatter data sets: the set's ID plus the object type (3-D 8, 2-D 5) / 100.
constexpr double kScat3dType = 0.08, kScat2dType = 0.05;

// An HDF5 scatter set group: its name, point coordinates (three per point) and data sets.
struct Hdf5Set {
  std::string name;
  std::vector<double> xyz;
  std::size_t points = 0;
  std::vector<oxu::builders::Hdf5Values> sets;
};

bool read_hdf5_set(std::int64_t group, const char* kind, Hdf5Set& s) {
  std::string what, why;
  std::vector<std::uint64_t> dims;
  auto unreadable = [&](const std::string& object) {
    report_error("%s : Write_File - Cannot read [%s]: %s\n", kind, object.c_str(), why.c_str());
    return false;
  };
  if (!oxu::builders::read_hdf5_name(group, "PROPERTIES/Name", s.name, why)) return unreadable("PROPERTIES/Name");
  if (!h5::ReadDoubles(group, "Nodes/NodeLocs", s.xyz, {2, oxu::builders::kMaxHdf5Elements}, why, &dims))
    return unreadable("Nodes/NodeLocs");
  if (dims.size() != 2 || dims[1] != 3) {
    why = "not a table of x, y and z";
    return unreadable("Nodes/NodeLocs");
  }
  s.points = static_cast<std::size_t>(dims[0]);
  if (!oxu::builders::read_hdf5_data_sets(group, "Datasets", s.sets, what, why)) return unreadable(what);
  return true;
}

// Reads `n` point lines whose words 1 .. dims are the coordinates (word 0 is the point's id).
bool read_points(SkFileReader& in, int n, int dims, std::vector<double>& xyz) {
  xyz.clear();
  for (int i = 0; i < n; ++i) {
    if (read_model_line(in) < 0) return false;
    for (int w = 1; w <= dims; ++w) {
      double v = 0.0;
      if (!in.WordToDouble(w, v)) return false;
      xyz.push_back(v);
    }
  }
  return true;
}

// The set name's title as a file name gives it: no folder part, no extension, lower case.
std::string title_of(const std::string& name) { return SkFile(name.c_str()).GetFileTitle().c_str(); }

// ---- 3-D scatter sets ----

bool scat3d_hdf5(GMStoOXU& owner) {
  const std::int64_t group = owner.hdf5_group;
  if (group < 0) {
    report_status("Invalid 3D Scatter Point Data in Group.\n");
    return false;
  }
  const std::string folder = owner.output_folder("SCATTER3D");
  Hdf5Set s;
  if (!read_hdf5_set(group, "3D Scatter Point", s)) return false;
  std::string setName = s.name;
  for (char& c : setName)
    if (c == '.') c = '_';
  const OutputFile f = output_file(folder, output_file_name("3DS_" + setName + ".csv", true));
  TextOut out;
  if (!out.open(f.path, false)) {
    report_error("3D Scatter Point : Write_File - Unable to open output file [%s]: %s\n", f.path.c_str(), out.reason().c_str());
    report_status("[%s] [%s]", folder.c_str(), f.name.c_str());
    return false;
  }
  String length, conc;
  owner.lookup_property("Units", "Length Units", length);
  owner.lookup_property("Units", "Concentration Units", conc);
  oxu::formats::ScatterSet csv{std::span<const double>(s.xyz.data(), 3 * s.points), {}, {}, length.c_str(), conc.c_str()};
  const std::size_t m = s.sets.size();
  std::vector<double> values(s.points * m);
  for (std::size_t k = 0; k < m; ++k) {
    csv.names.push_back(s.sets[k].name);
    for (std::size_t p = 0; p < s.points; ++p) values[p * m + k] = s.sets[k].at(p);
  }
  csv.values = values;
  oxu::formats::write_scatter_csv(out, oxu::formats::ScatterLayout::Hdf5, csv);
  if (!oxu::builders::close_output(out, "3D Scatter Point")) return false;
  report_status("   %s", f.name.c_str());
  return true;
}

// Writes the set read so far at its "IXYZ" line: reads its points, then its CSV file.
bool scat3d_convert(GMStoOXU& owner, const std::string& folder, SkFileReader& in, const std::string& name,
                    double key, int n) {
  const int count = owner.count_datasets_with_id(key);
  if (count == 0) {
    report_error("SCAT3Dbuilder : Write_File - Invalid data set ID[%lf].\n", key);
    return false;
  }
  std::vector<double> xyz;
  if (!read_points(in, n, 3, xyz)) {
    report_error("SCAT3Dbuilder : Write_File - Error reading xyz coordinates from file.");
    return false;
  }
  const OutputFile f = output_file(folder, output_file_name("3DS_" + title_of(name) + ".csv", false));
  TextOut out;
  if (!out.open(f.path, false)) {
    report_error("SCAT3Dbuilder : Write_File - Unable to open output file [%s]: %s\n", f.path.c_str(), out.reason().c_str());
    return false;
  }
  report_status("Writing 3D_Scatterpoint Output files : \n");
  std::vector<const oxu::TimeStep*> steps;
  oxu::formats::ScatterSet csv{xyz, {}, {}, {}, {}};
  for (int k = 0; k < count; ++k) {
    oxu::GMSDataSet* set = owner.find_dataset_by_id(k, key);
    csv.names.emplace_back(set->name);
    // A data set without a time step left gives 0.0 at every point.
    steps.push_back(set->next_time_step());
  }
  char length[20] = {}, conc[20] = {};
  owner.lookup_units("Length Units", "", length, sizeof length);
  owner.lookup_units("Concentration Units", "", conc, sizeof conc);
  csv.lengthUnits = length;
  csv.concUnits = conc;
  const std::size_t points = xyz.size() / 3;
  std::vector<double> values(points * steps.size());
  for (std::size_t p = 0; p < points; ++p)
    for (std::size_t k = 0; k < steps.size(); ++k)
      values[p * steps.size() + k] = oxu::builders::first_value(steps[k], static_cast<long long>(p));
  csv.values = values;
  oxu::formats::write_scatter_csv(out, oxu::formats::ScatterLayout::Text, csv);
  if (!oxu::builders::close_output(out, "SCAT3Dbuilder")) return false;
  report_status("   %s", f.name.c_str());
  return true;
}

bool scat3d_text(GMStoOXU& owner, const std::vector<String>& files) {
  if (files.empty()) {
    report_status("Project contains no 3D Scatterpoint data, conversion complete.\n");
    return true;
  }
  const std::string folder = owner.output_folder("SCATTER3D");
  const SkFile file(files.front().c_str());
  SkFileReader in;
  if (!in.Open(file.DiskPath())) {
    report_error("SCAT3Dbuilder : Write_File - Error opening project file [%s]: %s!\n", file.DiskPath(), oxu::builders::read_failure(file).c_str());
    return false;
  }
  // A set without NAME, ID or IXYZ lines keeps the previous set's (first: no name, ID 0, no points).
  std::string name;
  double key = kScat3dType;
  int n = 0;
  // A line of separators only, like the end of the file, ends the conversion.
  while (read_model_line(in) > 0) {
    if (model_word(in, 0) != "BEGSET") continue;
    for (;;) {
      if (read_model_line(in) < 0) return true;  // the file ends inside the set
      const std::string word = model_word(in, 0);
      if (word == "ENDSET") break;
      int value = 0;
      if (word == "NAME") {
        name = model_word(in, 1);
      } else if (word == "ID") {
        if (in.WordToInt(1, value)) key = value + kScat3dType;
      } else if (word == "IXYZ") {
        if (in.WordToInt(1, value)) n = value;
        if (!scat3d_convert(owner, folder, in, name, key, n)) return false;
      }
    }
  }
  return true;
}

// ---- 2-D scatter sets ----

// One surface file of a set and a data set: x and y of every point and the data set's value.
OutputFile scat2d_surface_file(const std::string& folder, const std::string& setName, const std::string& dataName) {
  return output_file(folder, output_file_name("2DS_" + setName + "_" + dataName + ".gmf", true));
}
template <typename ValueAt>
bool write_scat2d_surface(const std::string& folder, const std::string& setName, const std::string& dataName,
                          const std::vector<double>& xy, int stride, std::size_t points, ValueAt value) {
  const OutputFile f = scat2d_surface_file(folder, setName, dataName);
  TextOut out;
  if (!out.open(f.path, false)) {
    report_error("2D Scatter Point : Write_File - Unable to open output file [%s]: %s\n", f.path.c_str(), out.reason().c_str());
    return false;
  }
  oxu::formats::write_surface_head(out);
  for (std::size_t p = 0; p < points; ++p)
    oxu::formats::write_surface_point(out, xy[stride * p], xy[stride * p + 1], value(p));
  if (!oxu::builders::close_output(out, "2D Scatter Point")) return false;
  report_status("   %s", f.name.c_str());
  return true;
}

bool scat2d_hdf5(GMStoOXU& owner) {
  const std::int64_t group = owner.hdf5_group;
  if (group < 0) {
    report_status("Invalid 2D Scatter Point Data in Group.\n");
    return false;
  }
  const std::string folder = owner.output_folder("SCATTER2D");
  Hdf5Set s;
  if (!read_hdf5_set(group, "2D Scatter Point", s)) return false;
  for (const auto& set : s.sets)
    if (!write_scat2d_surface(folder, s.name, set.name, s.xyz, 3, s.points, [&](std::size_t p) { return set.at(p); }))
      return false;
  return true;
}

bool scat2d_text(GMStoOXU& owner, const std::vector<String>& files) {
  if (files.empty()) {
    report_status("Project contains no 2D Scatter Point data, conversion complete.\n");
    return true;
  }
  const std::string folder = owner.output_folder("SCATTER2D");
  // The last entry with the extension "xy" is the scatter file.
  SkFile file;
  bool found = false;
  for (const String& entry : files) {
    SkFile f(entry.c_str());
    if (std::string(f.GetFileExtension().c_str()) == "xy") file = f, found = true;
  }
  if (!found) {
    report_status("2D Scatter point file (.xy) does not exist\n");
    return false;
  }
  // A scatter file the project names that cannot be read is said, and a failure.
  if (const std::string why = oxu::builders::unreadable(file); !why.empty()) {
    report_error("2D Scatter Point : Write_File - Error opening project file [%s]: %s!\n", file.DiskPath(), why.c_str());
    return false;
  }
  SkFileReader in;
  if (!in.Open(file.DiskPath())) {
    report_error("2D Scatter Point : Write_File - Error opening project file [%s]: %s!\n", file.DiskPath(), oxu::builders::read_failure(file).c_str());
    return false;
  }
  // A set without NAME, ID or IXY lines keeps the previous set's (first: no name, ID 0, no points).
  std::string name;
  double key = kScat2dType;
  std::vector<double> xy;
  int words = read_model_line(in);
  report_status("Writing 2D Scatterpoint Output files : \n");
  for (; words >= 0; words = read_model_line(in)) {
    if (model_word(in, 0) != "BEGSET") continue;
    for (;;) {
      if (read_model_line(in) < 0) return true;  // the file ends inside the set: it is not converted
      const std::string word = model_word(in, 0);
      int value = 0;
      if (word == "NAME") {
        name = model_word(in, 1);
      } else if (word == "ID") {
        if (in.WordToInt(1, value)) key = value + kScat2dType;
      } else if (word == "IXY") {
        int n = static_cast<int>(xy.size() / 2);
        if (in.WordToInt(1, value)) n = value;
        if (!read_points(in, n, 2, xy)) {
          report_error("2D Scatter Point : Write_File - Error reading grid xy defintions.");
          return false;
        }
      } else if (word == "ENDSET") {
        break;
      }
    }
    const int count = owner.count_datasets_with_id(key);
    if (count == 0) {
      report_error("2D Scatter Point : Write_File - No Data associated with data set ID[%lf].\n", key);
      return false;
    }
    for (int k = 0; k < count; ++k) {
      oxu::GMSDataSet* set = owner.find_dataset_by_id(k, key);
      // A data set without a time step left gives 0.0 at every point.
      const oxu::TimeStep* step = set->next_time_step();
      if (!write_scat2d_surface(folder, name, set->name, xy, 2, xy.size() / 2, [&](std::size_t p) {
            return oxu::builders::first_value(step, static_cast<long long>(p));
          }))
        return false;
    }
  }
  return true;
}

}  // namespace

bool SCAT3Dbuilder::Write_File() {
  if (converter == nullptr) return false;
  oxu::builders::report_banner("Converting 3D Scatter point data into CSV files.\n\n");
  return converter->hdf5_project ? scat3d_hdf5(*converter) : scat3d_text(*converter, files);
}

bool SCAT2Dbuilder::Write_File() {
  if (converter == nullptr) return false;
  oxu::builders::report_banner("Converting 2D Scatter Point data to GMF files.\n\n");
  return converter->hdf5_project ? scat2d_hdf5(*converter) : scat2d_text(*converter, files);
}
