// The scatter point builders. A 3-D scatter set becomes one scatter CSV file with a column per
// data set; a 2-D scatter set becomes one surface file per data set. An HDF5 project hands over
// one set group at a time; a text project names a scatter file whose "BEGSET" .. "ENDSET"
// blocks are converted one after another.
#include <string>
#include <vector>

#include "converters/gms/Hdf5.h"
#include "converters/InputDamage.h"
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
using oxu::builders::NameClaims;
using oxu::builders::SurplusRows;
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
  std::string xyzTold;  // coordinates that are no numbers, read as 0 ("": none)
  std::size_t points = 0;
  std::vector<oxu::builders::Hdf5Values> sets;
};

// Coordinates and values that are no numbers, and data sets of a group shorter or longer than its
// points, are told naming the project file and the set.
void check_hdf5_lengths(GMStoOXU& owner, const Hdf5Set& s) {
  oxu::InputDamage damage(owner.project_file.DiskPath());
  if (!s.xyzTold.empty()) damage.add("point position no number", s.xyzTold);
  for (const auto& set : s.sets)
    oxu::builders::check_hdf5_values(set, s.points, "points of the set [" + s.name + "]", damage);
}

bool read_hdf5_set(std::int64_t group, const char* kind, Hdf5Set& s) {
  std::string what, why;
  std::vector<std::uint64_t> dims;
  auto unreadable = [&](const std::string& object) {
    why = oxu::builders::named_failure(group, object, why);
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
  s.xyzTold = oxu::builders::zero_nonfinite(s.xyz, group, "Nodes/NodeLocs");
  if (!oxu::builders::read_hdf5_data_sets(group, "Datasets", s.points, s.sets, what, why)) return unreadable(what);
  return true;
}

// Reads `n` point lines whose words 1 .. dims are the coordinates (word 0 is the point's id);
// words that are no numbers read as 0 and go to `damage`. A line short of a coordinate fails
// whole: `message` is reported, followed by the file, the line and the count line's.
bool read_points(SkFileReader& in, int n, int dims, std::vector<double>& xyz, oxu::InputDamage& damage,
                 const char* message) {
  xyz.clear();
  const int countLine = in.CurrentLineNumber();
  for (int i = 0; i < n; ++i) {
    if (read_model_line(in) <= dims) {
      damage.tell();
      report_error("%s in %s at line %d: point %d of %d counted at line %d.\n", message, damage.named().c_str(),
                   in.CurrentLineNumber(), i + 1, n, countLine);
      return false;
    }
    for (int w = 1; w <= dims; ++w) {
      double v = 0.0;
      oxu::read_number(in, w, v, damage);
      xyz.push_back(v);
    }
  }
  return true;
}

// The count line of the current line for the surplus of its rows: "IXY 2 at line 5".
std::string count_line(SkFileReader& in, int count) {
  return model_word(in, 0) + " " + std::to_string(count) + " at line " + std::to_string(in.CurrentLineNumber());
}

// What one call reads of a scatter file: its damage, told when the call ends, the names its
// sets took, and how many sets it has begun and converted.
struct ScatterFile {
  oxu::InputDamage damage;
  NameClaims claims;
  int begun = 0, converted = 0;
  // The lengths of the data sets of the points converted last, checked once the rows after
  // their count are counted: a data set longer than a count told as damaged is that damage.
  struct Length {
    std::size_t have, count;
    std::string what, name, source;
  };
  std::vector<Length> lengths;
  explicit ScatterFile(const char* path) : damage(path) {}
  void check_lengths(bool countTold) {
    for (const Length& l : lengths)
      oxu::builders::check_length(l.have, l.count, l.what, l.name.c_str(), damage, countTold, l.source);
    lengths.clear();
  }
  // The file ended inside the set begun last.
  void ends_inside(bool setConverted) {
    damage.add("ends inside", damage.named() + " ends inside set " + std::to_string(begun) +
                                  (setConverted ? ": it has no ENDSET line" : ": it is not converted"));
  }
  // A file of no set (empty, binary, of other text) fails as a missing one does.
  bool holds_sets(const char* who, const char* keyword) {
    if (converted > 0) return true;
    damage.tell();
    report_error("%s : Write_File - No scatter set in %s: it holds no BEGSET block with an %s line, nothing "
                 "converted.\n",
                 who, damage.named().c_str(), keyword);
    return false;
  }
};

// The set name's title as a file name gives it: no folder part, no extension, lower case.
std::string lower_title(const std::string& name) { return SkFile(name.c_str()).GetFileTitle().c_str(); }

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
  check_hdf5_lengths(owner, s);
  std::string setName = s.name;
  for (char& c : setName)
    if (c == '.') c = '_';
  // Sets whose names print alike get files of different names.
  NameClaims claims;
  const OutputFile f = claims.one(
      folder, [&](const std::string& suffix) { return output_file_name("3DS_" + setName + suffix + ".csv", true); });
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
bool scat3d_convert(GMStoOXU& owner, const std::string& folder, SkFileReader& in, ScatterFile& file,
                    const std::string& name, double key, int n) {
  const int count = owner.count_datasets_with_id(key);
  if (count == 0) {
    report_error("SCAT3Dbuilder : Write_File - No data set of the set [%s] in %s: not converted.\n", name.c_str(),
                 file.damage.named().c_str());
    return false;
  }
  std::vector<double> xyz;
  if (!read_points(in, n, 3, xyz, file.damage, "SCAT3Dbuilder : Write_File - Error reading xyz coordinates from file"))
    return false;
  // Sets whose names print alike get files of different names.
  const OutputFile f = file.claims.one(folder, [&](const std::string& suffix) {
    return output_file_name("3DS_" + lower_title(name) + suffix + ".csv", false);
  });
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
    file.lengths.push_back({steps.back() ? steps.back()->values_read() : 0, xyz.size() / 3,
                            "points of the set [" + name + "]", set->name, set->source});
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
    report_error("SCAT3Dbuilder : Write_File - Error opening scatter point file [%s]: %s!\n", file.DiskPath(),
                 oxu::builders::read_failure(file).c_str());
    return false;
  }
  ScatterFile sc(file.DiskPath());
  // A set without NAME, ID or IXYZ lines keeps the previous set's (first: no name, ID 0, no points).
  std::string name;
  double key = kScat3dType;
  int n = 0;
  // A line of separators only, like the end of the file, ends the conversion.
  while (read_model_line(in) > 0) {
    if (model_word(in, 0) != "BEGSET") continue;
    ++sc.begun;
    bool converted = false, countTold = false;
    SurplusRows surplus(sc.damage, "point lines");
    for (;;) {
      if (read_model_line(in) < 0) {
        surplus.tell();
        sc.check_lengths(countTold || surplus.surplus_told());
        sc.ends_inside(converted);
        return sc.holds_sets("SCAT3Dbuilder", "IXYZ");
      }
      const std::string word = model_word(in, 0);
      if (surplus.take(word)) continue;
      sc.check_lengths(countTold || surplus.surplus_told());
      if (word == "ENDSET") break;
      int value = 0;
      if (word == "NAME") {
        name = model_word(in, 1);
      } else if (word == "ID") {
        if (oxu::read_number(in, 1, value, sc.damage)) key = value + kScat3dType;
      } else if (word == "IXYZ") {
        bool unsound = false;
        if (oxu::builders::read_count(in, 1, value, sc.damage, &unsound)) n = value;
        const std::string counted = count_line(in, n);
        if (!scat3d_convert(owner, folder, in, sc, name, key, n)) return false;
        countTold = unsound;
        if (!unsound) surplus.expect(n, counted);
        converted = true;
        ++sc.converted;
      }
    }
  }
  return sc.holds_sets("SCAT3Dbuilder", "IXYZ");
}

// ---- 2-D scatter sets ----

// One surface file of a set and a data set: x and y of every point and the data set's value.
// Data sets whose names print alike get files of different names.
template <typename ValueAt>
bool write_scat2d_surface(const std::string& folder, NameClaims& claims, const std::string& setName,
                          const std::string& dataName, const std::vector<double>& xy, int stride, std::size_t points,
                          ValueAt value) {
  const OutputFile f = claims.one(folder, [&](const std::string& suffix) {
    return output_file_name("2DS_" + setName + "_" + dataName + suffix + ".gmf", true);
  });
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
  check_hdf5_lengths(owner, s);
  NameClaims claims;
  for (const auto& set : s.sets)
    if (!write_scat2d_surface(folder, claims, s.name, set.name, s.xyz, 3, s.points,
                              [&](std::size_t p) { return set.at(p); }))
      return false;
  return true;
}

bool scat2d_text(GMStoOXU& owner, const std::vector<String>& files) {
  if (files.empty()) {
    report_status("Project contains no 2D Scatter Point data, conversion complete.\n");
    return true;
  }
  const std::string folder = owner.output_folder("SCATTER2D");
  // The last scatter file.
  SkFile file;
  bool found = false;
  for (const String& entry : files) {
    SkFile f(entry.c_str());
    if (oxu::project::converts(oxu::project::Builder::Scat2d, f) == oxu::project::Converts::Scat2d)
      file = f, found = true;
  }
  if (!found) {
    report_status("2D Scatter point file (.xy) does not exist\n");
    return false;
  }
  // A scatter file the project names that cannot be read is said, and a failure.
  if (const std::string why = oxu::builders::unreadable(file); !why.empty()) {
    report_error("2D Scatter Point : Write_File - Error opening scatter point file [%s]: %s!\n", file.DiskPath(),
                 why.c_str());
    return false;
  }
  SkFileReader in;
  if (!in.Open(file.DiskPath())) {
    report_error("2D Scatter Point : Write_File - Error opening scatter point file [%s]: %s!\n", file.DiskPath(),
                 oxu::builders::read_failure(file).c_str());
    return false;
  }
  ScatterFile sc(file.DiskPath());
  // A set without NAME, ID or IXY lines keeps the previous set's (first: no name, ID 0, no points).
  std::string name;
  double key = kScat2dType;
  std::vector<double> xy;
  int words = read_model_line(in);
  report_status("Writing 2D Scatterpoint Output files : \n");
  for (; words >= 0; words = read_model_line(in)) {
    if (model_word(in, 0) != "BEGSET") continue;
    ++sc.begun;
    SurplusRows surplus(sc.damage, "point lines");
    bool countTold = false;  // a point count told as damaged, or rows beyond it
    for (;;) {
      if (read_model_line(in) < 0) {
        surplus.tell();
        sc.ends_inside(false);
        return sc.holds_sets("2D Scatter Point", "ENDSET");
      }
      const std::string word = model_word(in, 0);
      if (surplus.take(word)) continue;
      int value = 0;
      if (word == "NAME") {
        name = model_word(in, 1);
      } else if (word == "ID") {
        if (oxu::read_number(in, 1, value, sc.damage)) key = value + kScat2dType;
      } else if (word == "IXY") {
        int n = static_cast<int>(xy.size() / 2);
        bool unsound = false;
        if (oxu::builders::read_count(in, 1, value, sc.damage, &unsound)) n = value;
        const std::string counted = count_line(in, n);
        if (!read_points(in, n, 2, xy, sc.damage, "2D Scatter Point : Write_File - Error reading grid xy defintions"))
          return false;
        countTold = unsound;
        if (!unsound) surplus.expect(n, counted);
      } else if (word == "ENDSET") {
        break;
      }
    }
    surplus.tell();
    countTold = countTold || surplus.surplus_told();
    const int count = owner.count_datasets_with_id(key);
    if (count == 0) {
      report_error("2D Scatter Point : Write_File - No data set of the set [%s] in %s: not converted.\n", name.c_str(),
                   sc.damage.named().c_str());
      return false;
    }
    for (int k = 0; k < count; ++k) {
      oxu::GMSDataSet* set = owner.find_dataset_by_id(k, key);
      // A data set without a time step left gives 0.0 at every point.
      const oxu::TimeStep* step = set->next_time_step();
      oxu::builders::check_length(*set, step, xy.size() / 2, "points of the set [" + name + "]", sc.damage, countTold);
      if (!write_scat2d_surface(folder, sc.claims, name, set->name, xy, 2, xy.size() / 2, [&](std::size_t p) {
            return oxu::builders::first_value(step, static_cast<long long>(p));
          }))
        return false;
    }
    ++sc.converted;
  }
  return sc.holds_sets("2D Scatter Point", "ENDSET");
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
