// The TIN builder: every TIN of a project as an elevation surface, one surface per data set of
// the TIN and one field file of triangles with the elevation and the data sets as node data.
// An HDF5 project hands over one TIN group at a time; a text project names one TIN file, whose
// "BEGT" .. "ENDT" blocks are converted one after another.
#include <optional>
#include <string>
#include <vector>

#include "converters/gms/Hdf5.h"
#include "converters/InputDamage.h"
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
using oxu::builders::NameClaims;
using oxu::builders::SurplusRows;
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

// The triangles whose three node numbers lie within 1..nodes, three numbers each; each other
// one is told through `damage` with the TIN and its numbers (but for one whose row `told` marks:
// a word of it that is no number was told already), and left out.
std::vector<long long> whole_triangles(const std::vector<int>& ids, std::size_t nodes, const std::string& tinName,
                                       oxu::InputDamage& damage, const std::vector<bool>& told = {}) {
  std::vector<long long> kept;
  const long long n = static_cast<long long>(nodes);
  for (std::size_t t = 0; t + 2 < ids.size(); t += 3) {
    const long long v[3] = {ids[t], ids[t + 1], ids[t + 2]};
    if (v[0] >= 1 && v[0] <= n && v[1] >= 1 && v[1] <= n && v[2] >= 1 && v[2] <= n) {
      kept.insert(kept.end(), v, v + 3);
      continue;
    }
    if (t / 3 < told.size() && told[t / 3]) continue;
    damage.add("node outside", "triangle " + std::to_string(t / 3 + 1) + " (" + std::to_string(v[0]) + " " +
                                   std::to_string(v[1]) + " " + std::to_string(v[2]) + ") of the TIN [" + tinName +
                                   "] in " + damage.named() + " names a node outside 1.." + std::to_string(n) +
                                   ": not converted");
  }
  return kept;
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
    why = oxu::builders::named_failure(group, object, why);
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
  const std::size_t N = static_cast<std::size_t>(dims[0]);
  if (!oxu::builders::read_hdf5_data_sets(group, "Datasets", N, sets, what, why)) return unreadable(what);
  // Damage of the TIN group is told naming the project file and the TIN.
  oxu::InputDamage damage(owner.project_file.DiskPath());
  if (const std::string told = oxu::builders::zero_nonfinite(locs, group, "Nodes/NodeLocs"); !told.empty())
    damage.add("node position no number", told);
  const std::vector<long long> triangles = whole_triangles(ids, N, name, damage);
  if (ids.size() % 3 != 0)
    damage.add("part triangle", "[Elements/Nodeids] of the TIN [" + name + "] in " + damage.named() + " holds " +
                                    std::to_string(ids.size()) + " node numbers: the last " +
                                    std::to_string(ids.size() % 3) + " make no whole triangle, not converted");
  // The TIN's own files first, so that a data set named like them takes a name apart.
  NameClaims claims;
  auto tin_files = [&](const std::string& suffix) {
    return std::vector<OutputFile>{
        output_file(folder, output_file_name("TIN_" + name + suffix + "_elevation.gmf", true)),
        output_file(folder,
                    output_file_name("TIN_" + name + suffix + (owner.compress ? "_elevation.efz" : "_elevation.eff"), true))};
  };
  const std::string tinSuffix = claims.pick(tin_files);
  const std::vector<OutputFile> tinFiles = tin_files(tinSuffix);
  const OutputFile& elev = tinFiles[0];
  const OutputFile& fieldFile = tinFiles[1];

  for (const auto& set : sets) {
    oxu::builders::check_hdf5_values(set, N, "nodes of the TIN [" + name + "]", damage);
    const OutputFile f = claims.one(folder, [&](const std::string& suffix) {
      return output_file_name("TIN_" + name + tinSuffix + "_" + set.name + suffix + ".gmf", true);
    });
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
  // Only whole triangles of the TIN's nodes: a count of node numbers that is no multiple of 3
  // leaves the rest out.
  const std::size_t count = triangles.size() / 3;
  field.cell_set_in_file(0, static_cast<int>(count), "Tri", "TIN");
  for (std::size_t t = 0; t < count; ++t) write_triangle(field, triangles[3 * t], triangles[3 * t + 1], triangles[3 * t + 2]);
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
  std::vector<bool> told;      // per triangle: a word of its row that is no number was told
  bool countTold = false;      // the vertex count was told as damaged, or rows beyond it
};

// What one call reads of the TIN file: its damage, told when the call ends, and the names its
// TINs took.
struct TinFile {
  oxu::InputDamage damage;
  NameClaims claims;
  explicit TinFile(const char* path) : damage(path) {}
};

bool write_text_tin(GMStoOXU& owner, const std::string& folder, TinFile& file, const TextTin& tin, int count) {
  const std::size_t n = tin.xyz.size() / 3;
  // A block without a name of its own keeps the one before; its files take a suffix.
  auto tin_files = [&](const std::string& suffix) {
    return std::vector<OutputFile>{
        output_file(folder, output_file_name("tin_" + tin.name + suffix + "_elevation.gmf", false)),
        output_file(folder, output_file_name("tin_" + tin.name + suffix + "_elevation.eff", false))};
  };
  const std::string suffix = file.claims.pick(tin_files);
  const std::string fileName = tin.name + suffix;
  const std::vector<OutputFile> tinFiles = tin_files(suffix);
  const OutputFile& elev = tinFiles[0];
  const OutputFile& fieldFile = tinFiles[1];
  const std::vector<long long> triangles = whole_triangles(tin.triangles, n, tin.name, file.damage, tin.told);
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
    oxu::builders::check_length(*set, steps.back(), n, "nodes of the TIN [" + tin.name + "]", file.damage,
                                tin.countTold);
    const std::string setName = oxu::formats::clean_file_name(set->name, false);
    field.data_def("NODE_DATA_DEF", m + 1, DataDef::InFile(setName, linear));
    const OutputFile f = file.claims.one(folder, [&](const std::string& suffix) {
      return output_file_name(fileName + "_" + set->name + suffix + ".gmf", false);
    });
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
  const std::size_t kept = triangles.size() / 3;
  field.cell_set_in_file(0, static_cast<int>(kept), "Tri", "TIN");
  // The second and third vertex change places.
  for (std::size_t t = 0; t < kept; ++t) write_triangle(field, triangles[3 * t], triangles[3 * t + 2], triangles[3 * t + 1]);
  if (!oxu::builders::close_output(field, kWho)) return false;
  report_status("   %s", fieldFile.name.c_str());
  return true;
}

// Reads the vertices, the count line and the triangles that follow a "VERT" line, then writes
// the TIN. Rows of three or more numbers after the counted vertices are vertex rows the count
// leaves out (told, not converted); the count line is the first line after them. Rows of numbers
// after the counted triangles go to `surplus`. After a vertex count told as damaged that reads
// as 0 no count line is looked for (the rows that follow are the damaged block's), and no rows
// are counted after a count told as damaged (negative, too large or not all number).
bool convert_text_tin(GMStoOXU& owner, const std::string& folder, SkFileReader& in, TinFile& file, TextTin& tin,
                      SurplusRows& surplus) {
  oxu::InputDamage& damage = file.damage;
  int n = 0;
  bool unsound = false;
  oxu::builders::read_count(in, 1, n, damage, &unsound);
  const int vertLine = in.CurrentLineNumber();
  const std::string vertCount = model_word(in, 1);
  const int count = tin.key ? owner.count_datasets_with_id(*tin.key) : 0;
  if (count == 0) report_status("No Data for this TIN [%s], using triangle coordinates only.\n", tin.name.c_str());
  tin.xyz.clear();
  tin.triangles.clear();
  tin.told.clear();
  tin.countTold = unsound;
  for (int i = 0; i < n; ++i) {
    double p[3] = {};
    if (read_model_line(in) < 3 || !oxu::read_number(in, 0, p[0], damage) || !oxu::read_number(in, 1, p[1], damage) ||
        !oxu::read_number(in, 2, p[2], damage)) {
      damage.tell();
      report_error("TINS : Write_File - Error reading xyz coordinates from file %s at line %d: vertex %d of VERT %s "
                   "at line %d.\n",
                   damage.named().c_str(), in.CurrentLineNumber(), i + 1, vertCount.c_str(), vertLine);
      return false;
    }
    tin.xyz.insert(tin.xyz.end(), p, p + 3);
  }
  // A count line without a count (or none at all) gives no triangles.
  int m = 0;
  std::string countLine;
  if (!unsound || n > 0) {
    SurplusRows vertices(damage, "vertex lines");
    vertices.expect(n, "VERT " + vertCount + " at line " + std::to_string(vertLine));
    int words = read_model_line(in);
    while (words >= 3 && vertices.take(model_word(in, 0))) words = read_model_line(in);
    vertices.tell();
    tin.countTold = tin.countTold || vertices.surplus_told();
    if (words >= 0) {
      bool unsoundTriangles = false;
      oxu::builders::read_count(in, 1, m, damage, &unsoundTriangles);
      unsound = unsound || unsoundTriangles;
      countLine = model_word(in, 0) + " " + std::to_string(m) + " at line " + std::to_string(in.CurrentLineNumber());
    }
  }
  const int countAt = in.CurrentLineNumber();
  for (int t = 0; t < m; ++t) {
    int v[3] = {};
    if (read_model_line(in) < 3 || !oxu::read_number(in, 0, v[0], damage) || !oxu::read_number(in, 1, v[1], damage) ||
        !oxu::read_number(in, 2, v[2], damage)) {
      damage.tell();
      report_error("TINS : Write_File - Error reading xyz triangle coordinates from file %s at line %d: triangle %d "
                   "of %d at line %d.\n",
                   damage.named().c_str(), in.CurrentLineNumber(), t + 1, m, countAt);
      return false;
    }
    tin.triangles.insert(tin.triangles.end(), v, v + 3);
    tin.told.push_back(!oxu::is_number(in.GetWord(0).c_str()) || !oxu::is_number(in.GetWord(1).c_str()) ||
                       !oxu::is_number(in.GetWord(2).c_str()));
  }
  if (!unsound) surplus.expect(m, countLine);
  report_status("Writing TIN Output files : \n");
  return write_text_tin(owner, folder, file, tin, count);
}

bool write_text(GMStoOXU& owner, const std::vector<String>& files, const std::string& folder) {
  if (files.empty()) {
    report_status("Project contains no TIN data, conversion complete.\n");
    return true;
  }
  const SkFile tinFile(files.front().c_str());
  SkFileReader in;
  if (!in.Open(tinFile.DiskPath())) {
    report_error("TIN : Write_File - Error opening TIN file [%s]: %s!\n", tinFile.DiskPath(),
                 oxu::builders::read_failure(tinFile).c_str());
    return false;
  }
  TinFile file(tinFile.DiskPath());
  oxu::InputDamage& damage = file.damage;
  TextTin tin;
  int blocks = 0, tins = 0;
  for (;;) {
    int words = read_model_line(in);
    while (words >= 0 && model_word(in, 0) != "BEGT") words = read_model_line(in);
    if (words < 0) break;
    ++blocks;
    bool converted = false;
    // Lines of numbers after a TIN's counted triangles, up to the next line that starts with a
    // word, are triangles the count leaves out.
    SurplusRows surplus(damage, "triangle lines");
    for (words = read_model_line(in); words >= 0; words = read_model_line(in)) {
      const std::string key = model_word(in, 0);
      if (surplus.take(key)) continue;
      if (key == "TNAM") {
        tin.name = model_word(in, 1);
      } else if (key == "ID") {
        int id = 0;
        if (oxu::read_number(in, 1, id, damage)) tin.key = id + 0.01;
      } else if (key == "VERT") {
        if (!convert_text_tin(owner, folder, in, file, tin, surplus)) return false;
        converted = true;
        ++tins;
      } else if (key == "ENDT") {
        break;
      }
    }
    surplus.tell();
    if (words < 0) {
      damage.add("ends inside", damage.named() + " ends inside TIN " + std::to_string(blocks) +
                                    (converted ? ": it has no ENDT line" : ": it is not converted"));
      break;
    }
  }
  // A file of no TIN (empty, binary, of other text) fails as a missing one does.
  if (tins == 0) {
    damage.tell();
    report_error("TINS : Write_File - No TIN in %s: it holds no BEGT block with a VERT line, nothing converted.\n",
                 damage.named().c_str());
    return false;
  }
  return true;
}

}  // namespace

bool TINbuilder::Write_File() {
  if (converter == nullptr) return false;
  oxu::builders::report_banner("Converting TIN data into GMF and OXU Field files.\n");
  const std::string folder = converter->output_folder("TINS");
  return converter->hdf5_project ? write_hdf5(*converter, folder) : write_text(*converter, files, folder);
}
