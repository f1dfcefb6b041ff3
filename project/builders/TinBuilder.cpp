// The TIN builder: every TIN of a project as an elevation surface, one surface per data set of
// the TIN and one field file of triangles with the elevation and the data sets as node data.
// An HDF5 project hands over one TIN group at a time; a text project names one TIN file, whose
// "BEGT" .. "ENDT" blocks are converted one after another.
#include <optional>
#include <string>
#include <vector>

#include "converters/Hdf5.h"
#include "converters/ModelText.h"
#include "project/Builders.h"
#include "project/GMStoOXU.h"
#include "converters/HostHooks.h"
#include "project/builders/BuilderSupport.h"
#include "converters/formats/FieldFile.h"
#include "converters/formats/SurfaceFiles.h"

namespace {

namespace h5 = oxu::h5;
using oxu::model_word;
using oxu::read_model_line;
using oxu::builders::OutputFile;
using oxu::builders::output_file;
using oxu::builders::output_file_name;
using oxu::formats::DataDef;
using oxu::formats::FieldFileWriter;
using oxu::formats::TextOut;

const char* const kWho = "TIN";

// The field file's lines up to "NODES IN_FILE".
void write_field_head(FieldFileWriter& field, int nodes, int nodeData) {
  field.comment("# GMStoOXU generated .eff file");
  field.definition(true, false);
  field.line("NSPACE 3");
  field.count("NNODES", nodes);
  field.count("NUM_NODE_DATA", nodeData);
  field.count("NCELL_SETS", 1);
  field.line("NODES IN_FILE");
}

// One triangle row: the three node numbers, each less one (computed wide, so no number read
// from a file can overflow).
void write_triangle(FieldFileWriter& field, long long a, long long b, long long c) {
  field.text(std::to_string(a - 1)).blank().text(std::to_string(b - 1)).blank().text(std::to_string(c - 1)).end();
}

// ---- HDF5 road ----

bool write_hdf5(GMStoOXU& owner, const std::string& folder) {
  const std::int64_t group = owner.hdf5_group;
  if (group < 0) {
    report_status("Invalid TIN in Group.\n");
    return false;
  }
  std::string name, what, why;
  std::vector<double> locs;
  std::vector<std::uint64_t> dims;
  std::vector<int> ids;
  std::vector<oxu::builders::Hdf5Values> sets;
  auto unreadable = [&](const std::string& object) {
    report_error("TIN : Write_File - Cannot read [%s]: %s\n", object.c_str(), why.c_str());
    return false;
  };
  const std::uint64_t most = oxu::builders::kMaxHdf5Elements;
  if (!oxu::builders::read_hdf5_name(group, "PROPERTIES/Name", name, why)) return unreadable("PROPERTIES/Name");
  if (!h5::ReadDoubles(group, "Nodes/NodeLocs", locs, {2, most}, why, &dims)) return unreadable("Nodes/NodeLocs");
  if (dims.size() != 2 || dims[1] != 3) {
    why = "not a table of x, y and z";
    return unreadable("Nodes/NodeLocs");
  }
  if (!h5::ReadInts(group, "Elements/Nodeids", ids, {-1, most}, why)) return unreadable("Elements/Nodeids");
  if (!oxu::builders::read_hdf5_data_sets(group, "Datasets", sets, what, why)) return unreadable(what);
  const std::size_t N = static_cast<std::size_t>(dims[0]);
  const OutputFile elev = output_file(folder, output_file_name("TIN_" + name + "_elevation.gmf", true));
  const OutputFile fieldFile =
      output_file(folder, output_file_name("TIN_" + name + (owner.compress ? "_elevation.efz" : "_elevation.eff"), true));

  for (const auto& set : sets) {
    const OutputFile f = output_file(folder, output_file_name("TIN_" + name + "_" + set.name + ".gmf", true));
    TextOut out;
    if (!out.open(f.path, false)) {
      report_error("TIN : Write_File - Unable to open output file [%s]: %s\n", f.path.c_str(), out.reason().c_str());
      return false;
    }
    oxu::formats::write_surface_head(out);
    for (std::size_t j = 0; j < N; ++j) oxu::formats::write_surface_point(out, locs[3 * j], locs[3 * j + 1], set.at(j));
    if (!oxu::builders::close_output(out, kWho)) return false;
    report_status("   %s", f.name.c_str());
  }

  TextOut surface;
  if (!surface.open(elev.path, false)) {
    report_error("TIN : Write_File - Unable to open output file [%s]: %s\n", elev.path.c_str(), surface.reason().c_str());
    return false;
  }
  FieldFileWriter field;
  if (!field.open(fieldFile.path, owner.compress)) {
    report_error("TIN : Write_File - Cannot open %s for writing: %s.\n", fieldFile.path.c_str(), field.reason().c_str());
    return false;
  }
  oxu::formats::write_surface_head(surface);
  write_field_head(field, static_cast<int>(N), static_cast<int>(sets.size()) + 1);
  for (std::size_t i = 0; i < N; ++i) {
    oxu::formats::write_surface_point(surface, locs[3 * i], locs[3 * i + 1], locs[3 * i + 2]);
    field.lf_between({&locs[3 * i], 3}).end();
  }
  if (!oxu::builders::close_output(surface, kWho)) return false;
  String units;
  owner.lookup_property("Units", "Length Units", units);
  field.data_def("NODE_DATA_DEF", 0, DataDef::InFile("Elevation", "Linear_ft"));
  for (std::size_t m = 0; m < sets.size(); ++m)
    field.data_def("NODE_DATA_DEF", static_cast<int>(m + 1), DataDef::InFile(sets[m].name, units.c_str()));
  field.line("NODE_DATA_START");
  for (std::size_t i = 0; i < N; ++i) {
    field.lf(locs[3 * i + 2]).blank();
    for (const auto& set : sets) field.lf(set.at(i)).blank();
    field.end();
  }
  // Only whole triangles: a count of node numbers that is no multiple of 3 leaves the rest out.
  const std::size_t triangles = ids.size() / 3;
  field.cell_set_in_file(0, static_cast<int>(triangles), "Tri", "TIN");
  for (std::size_t t = 0; t < triangles; ++t) write_triangle(field, ids[3 * t], ids[3 * t + 1], ids[3 * t + 2]);
  if (!oxu::builders::close_output(field, kWho)) return false;
  report_status("   %s", elev.name.c_str());
  report_status("   %s", fieldFile.name.c_str());
  return true;
}

// ---- text road ----

struct TextTin {
  std::string name;
  std::optional<double> key;  // none before the file's first "ID" line: no data set matches
  std::vector<double> xyz;    // three per vertex
  std::vector<int> triangles;  // three vertex numbers per triangle, as read
};

bool write_text_tin(GMStoOXU& owner, const std::string& folder, const TextTin& tin, int count) {
  const std::size_t n = tin.xyz.size() / 3;
  const OutputFile elev = output_file(folder, output_file_name("tin_" + tin.name + "_elevation.gmf", false));
  const OutputFile fieldFile = output_file(folder, output_file_name("tin_" + tin.name + "_elevation.eff", false));
  TextOut surface;
  FieldFileWriter field;
  auto opened = [](TextOut& out, const OutputFile& f) {
    if (out.open(f.path, false)) return true;
    report_error("TINS : Write_File - Unable to open output file [%s]: %s\n", f.path.c_str(), out.reason().c_str());
    return false;
  };
  if (!opened(surface, elev) || !opened(field, fieldFile)) return false;
  oxu::formats::write_surface_head(surface);
  write_field_head(field, static_cast<int>(n), count + 1);
  for (std::size_t i = 0; i < n; ++i) {
    const std::span<const double> p(&tin.xyz[3 * i], 3);
    oxu::formats::write_surface_point(surface, p[0], p[1], p[2]);
    field.lf_between(p).end();
  }
  if (!oxu::builders::close_output(surface, kWho)) return false;
  report_status("   %s", elev.name.c_str());
  char units[20] = {};
  owner.lookup_units("Length Units", "ft", units, sizeof units);
  const std::string linear = std::string("Linear_") + units;
  field.data_def("NODE_DATA_DEF", 0, DataDef::InFile("Elevation", linear));

  std::vector<oxu::GMSDataSet*> sets;
  std::vector<const oxu::TimeStep*> steps;
  for (int m = 0; m < count; ++m) {
    oxu::GMSDataSet* set = owner.find_dataset_by_id(m, *tin.key);
    sets.push_back(set);
    // A data set without a time step left gives 0 at every node.
    steps.push_back(set->next_time_step());
    const std::string setName = oxu::formats::clean_file_name(set->name, false);
    field.data_def("NODE_DATA_DEF", m + 1, DataDef::InFile(setName, linear));
    const OutputFile f = output_file(folder, output_file_name(tin.name + "_" + set->name + ".gmf", false));
    TextOut out;
    if (!opened(out, f)) return false;
    oxu::formats::write_surface_head(out);
    for (std::size_t i = 0; i < n; ++i)
      oxu::formats::write_surface_point(out, tin.xyz[3 * i], tin.xyz[3 * i + 1],
                                        oxu::builders::first_value(steps.back(), static_cast<long long>(i)));
    if (!oxu::builders::close_output(out, kWho)) return false;
    report_status("   %s", f.name.c_str());
  }
  // Every TIN of the file sees the same time step of a data set.
  for (oxu::GMSDataSet* set : sets) set->rewind();

  field.line("NODE_DATA_START");
  for (std::size_t i = 0; i < n; ++i) {
    field.lf(tin.xyz[3 * i + 2]);
    for (const oxu::TimeStep* step : steps) field.blank().lf(oxu::builders::first_value(step, static_cast<long long>(i)));
    field.end();
  }
  const std::size_t triangles = tin.triangles.size() / 3;
  field.cell_set_in_file(0, static_cast<int>(triangles), "Tri", "TIN");
  // The second and third vertex change places.
  for (std::size_t t = 0; t < triangles; ++t)
    write_triangle(field, tin.triangles[3 * t], tin.triangles[3 * t + 2], tin.triangles[3 * t + 1]);
  if (!oxu::builders::close_output(field, kWho)) return false;
  report_status("   %s", fieldFile.name.c_str());
  return true;
}

// Reads the vertices, the count line and the triangles that follow a "VERT" line, then writes
// the TIN.
bool convert_text_tin(GMStoOXU& owner, const std::string& folder, SkFileReader& in, TextTin& tin) {
  int n = 0;
  in.WordToInt(1, n);
  const int count = tin.key ? owner.count_datasets_with_id(*tin.key) : 0;
  if (count == 0) report_status("No Data for this TIN [%s], using triangle coordinates only.\n", tin.name.c_str());
  tin.xyz.clear();
  tin.triangles.clear();
  for (int i = 0; i < n; ++i) {
    double p[3] = {};
    if (read_model_line(in) < 0 || !in.WordToDouble(0, p[0]) || !in.WordToDouble(1, p[1]) || !in.WordToDouble(2, p[2])) {
      report_error("TINS : Write_File - Error reading xyz coordinates from file.");
      return false;
    }
    tin.xyz.insert(tin.xyz.end(), p, p + 3);
  }
  // A count line without a count (or none at all) gives no triangles.
  int m = 0;
  if (read_model_line(in) >= 0) in.WordToInt(1, m);
  for (int t = 0; t < m; ++t) {
    int v[3] = {};
    if (read_model_line(in) < 0 || !in.WordToInt(0, v[0]) || !in.WordToInt(1, v[1]) || !in.WordToInt(2, v[2])) {
      report_error("TINS : Write_File - Error reading xyz triangle coordinates from file.");
      return false;
    }
    tin.triangles.insert(tin.triangles.end(), v, v + 3);
  }
  report_status("Writing TIN Output files : \n");
  return write_text_tin(owner, folder, tin, count);
}

bool write_text(GMStoOXU& owner, const std::vector<String>& files, const std::string& folder) {
  if (files.empty()) {
    report_status("Project contains no TIN data, conversion complete.\n");
    return true;
  }
  const SkFile tinFile(files.front().c_str());
  SkFileReader in;
  if (!in.Open(tinFile.DiskPath())) {
    report_error("Error opening project file [%s]: %s!\n", tinFile.DiskPath(), oxu::builders::read_failure(tinFile).c_str());
    return false;
  }
  TextTin tin;
  for (;;) {
    int words = read_model_line(in);
    while (words >= 0 && model_word(in, 0) != "BEGT") words = read_model_line(in);
    if (words < 0) return true;
    // Inside a block; the end of the file ends it too.
    for (words = read_model_line(in); words >= 0; words = read_model_line(in)) {
      const std::string key = model_word(in, 0);
      if (key == "TNAM") {
        tin.name = model_word(in, 1);
      } else if (key == "ID") {
        int id = 0;
        if (in.WordToInt(1, id)) tin.key = id + 0.01;
      } else if (key == "VERT") {
        if (!convert_text_tin(owner, folder, in, tin)) return false;
      } else if (key == "ENDT") {
        break;
      }
    }
    if (words < 0) return true;
  }
}

}  // namespace

bool TINbuilder::Write_File() {
  if (converter == nullptr) return false;
  oxu::builders::report_banner("Converting TIN data into GMF and OXU Field files.\n");
  const std::string folder = converter->output_folder("TINS");
  return converter->hdf5_project ? write_hdf5(*converter, folder) : write_text(*converter, files, folder);
}
