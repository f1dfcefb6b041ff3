// FEMWATER: the solution file names the 3-D mesh and the solution's data-set files; the mesh is
// cropped, renumbered and written as one field file with its coordinate, elevation,
// connectivity and material files.
#include <algorithm>
#include <array>
#include <string>
#include <unordered_map>
#include <vector>

#include "converters/gms/Hdf5.h"
#include "converters/InputDamage.h"
#include "converters/ModelText.h"
#include "converters/ModelPath.h"
#include "foundation/SkFileReader.h"
#include "project/Builders.h"
#include "project/GMStoOXU.h"
#include "converters/HostHooks.h"
#include "converters/formats/FieldFile.h"
#include "converters/formats/SideFiles.h"
#include "converters/formats/StagedFile.h"
#include "project/builders/BuilderSupport.h"

namespace {
const char* const kWho = "FEMWATER";
}  // namespace

namespace {

// The cell sets in the order the mesh keeps them: tetrahedra, prisms, pyramids, hexahedra.
enum Set { kTet = 0, kPrism = 1, kPyr = 2, kHex = 3 };

struct Node {
  double x, y, z;
};

// One cell set: node ids (or, in the output mesh, node indices) and a material per cell.
struct CellSet {
  int perCell = 0;
  std::vector<int> nodes;
  std::vector<float> materials;
  int count() const { return static_cast<int>(materials.size()); }
};

struct Mesh {
  std::vector<Node> nodes;
  std::vector<int> ids;  // the GMS id of each input node, truncated
  std::array<CellSet, 4> sets{CellSet{4, {}, {}}, CellSet{6, {}, {}}, CellSet{5, {}, {}}, CellSet{8, {}, {}}};
};

// An element record: its set and the order in which the record's nodes are stored (0-based
// positions among N1..Nk).
struct ElementKind {
  const char* name;
  const char* alias;
  Set set;
  std::array<int, 8> order;
};

constexpr ElementKind kElements[] = {
    {"GE4", "E4T", kTet, {3, 0, 1, 2}},
    {"GE5", "E5P", kPyr, {4, 0, 1, 2, 3}},
    {"GE6", "E6W", kPrism, {3, 4, 5, 0, 1, 2}},
    {"GE8", "E8H", kHex, {4, 5, 6, 7, 0, 1, 2, 3}},
};

using oxu::model_word;
using oxu::read_model_line;

class FemwaterRun {
 public:
  explicit FemwaterRun(GMStoOXU& owner) : owner_(owner) {}

  bool run(const std::vector<String>& files);

 private:
  bool find_solution(const std::vector<String>& files, SkFile& solution);
  bool read_solution(const SkFile& solution, SkFile& mesh);
  bool read_mesh(const SkFile& mesh);
  void renumber();
  bool write(const std::string& folder);
  // An MT3D solution of the run writes field files that name "node_coordinates.xyz" (in the
  // destination, when no subfolders are used).
  bool mt3d_in_folder() const;

  GMStoOXU& owner_;
  Mesh in_;
  Mesh out_;
  std::vector<int> source_;  // input position of each output node
  std::string meshName_;     // "[mesh file]", as messages name it
};

bool FemwaterRun::mt3d_in_folder() const {
  if (owner_.mt3d_in_run) return true;
  // A text project's MT3D solution ran before this one when it named a species file.
  if (owner_.hdf5_project || !owner_.do_mt3d) return false;
  for (const String& f : owner_.mt3d_builder.files)
    if (oxu::project::converts(oxu::project::Builder::Mt3d, SkFile(f.c_str())) == oxu::project::Converts::Species)
      return true;
  return false;
}

namespace {

bool is_solution(const SkFile& file) {
  return oxu::project::converts(oxu::project::Builder::Femwater, file) == oxu::project::Converts::Femwater;
}

}  // namespace

bool FemwaterRun::find_solution(const std::vector<String>& files, SkFile& solution) {
  std::vector<std::string> names;
  if (owner_.hdf5_project) {
    if (owner_.hdf5_group < 0) {
      report_status("Invalid Model Data.\n");
      return false;
    }
    std::string why;
    oxu::h5::StringLimits limits;
    limits.max_elements = 1 << 16;
    if (!oxu::h5::ReadStrings(owner_.hdf5_group, "Model Files", names, limits, why)) {
      report_status("Invalid Model Data.\n");
      report_error("Femwater : Write_file - Cannot read the model file list: %s\n", why.c_str());
      return false;
    }
    // The names of an HDF5 project are relative to the project's folder.
    const String folder = owner_.project_file.GetDirectoryName();
    for (const std::string& name : names) {
      SkFile file = oxu::ResolveModelPath(folder, name.c_str());
      if (is_solution(file)) solution = file;
    }
    return true;
  }
  // The driver joined each name of a text project with the project's folder already.
  for (const String& f : files) {
    SkFile file(f.c_str());
    if (is_solution(file)) solution = file;
  }
  return true;
}

bool FemwaterRun::read_solution(const SkFile& solution, SkFile& mesh) {
  SkFileReader in;
  if (!in.Open(solution.DiskPath())) {
    report_error("Femwater : Write_file - Error opening Femwater solution file (*.fws) [%s]: %s\n", solution.DiskPath(),
                 oxu::builders::read_failure(solution).c_str());
    return false;
  }
  const String projectFolder = owner_.project_file.GetDirectoryName();
  const String solutionFolder = solution.GetDirectoryName();
  // The names of an HDF5 project's solution lie beside the solution file.
  const String& base = owner_.hdf5_project ? solutionFolder : projectFolder;
  while (read_model_line(in) >= 0) {
    const std::string card = model_word(in, 0);
    const std::string name = model_word(in, 1);
    if (card == "GEOM") {
      mesh = oxu::ResolveModelPath(base, name.c_str());
    } else if (card == "PSOL" || card == "ICHD" || card == "VSOL" || card == "MSOL" || card == "BFXF") {
      if (owner_.hdf5_project) {
        owner_.add_dataset_file(oxu::ResolveModelPath(solutionFolder, name.c_str()), name.c_str());
      } else {
        owner_.Add_Dataset(name.c_str());
      }
    }
  }
  return true;
}

bool FemwaterRun::read_mesh(const SkFile& mesh) {
  SkFileReader in;
  if (mesh.GetFilePath().GetLength() == 0 || !in.Open(mesh.DiskPath())) {
    report_error("Cannot open %s: %s, conversion aborted.\n", mesh.DiskPath(), oxu::builders::read_failure(mesh).c_str());
    return false;
  }
  oxu::InputDamage damage(mesh.DiskPath());
  meshName_ = damage.named();
  // The mesh ends at its END line or at the end of the file.
  while (true) {
    const int n = read_model_line(in);
    if (n < 0) break;
    const std::string name = model_word(in, 0);
    if (name == "END") break;
    const int line = in.CurrentLineNumber();
    auto incomplete = [&] {
      damage.add("incomplete", "incomplete " + name + " record at line " + std::to_string(line) + " of " +
                                   damage.named() + " skipped");
    };
    if (name == "GN") {
      double id = 0, x = 0, y = 0, z = 0;
      if (n < 5 || !oxu::read_number(in, 1, id, damage) || !oxu::read_number(in, 2, x, damage) ||
          !oxu::read_number(in, 3, y, damage) || !oxu::read_number(in, 4, z, damage)) {
        incomplete();
        continue;
      }
      in_.nodes.push_back({x, y, z});
      in_.ids.push_back(static_cast<int>(std::max(std::min(id, 2147483647.0), -2147483648.0)));
      continue;
    }
    for (const ElementKind& kind : kElements) {
      if (name != kind.name && name != kind.alias) continue;
      CellSet& set = in_.sets[kind.set];
      const int k = set.perCell;
      // name, element id, k node ids, material
      if (n < k + 3) {
        incomplete();
        break;
      }
      std::array<int, 8> ids{};
      for (int i = 0; i < k; ++i) oxu::read_number(in, 2 + i, ids[i], damage);
      int material = 0;
      oxu::read_number(in, 2 + k, material, damage);
      for (int i = 0; i < k; ++i) set.nodes.push_back(ids[kind.order[i]]);
      set.materials.push_back(static_cast<float>(material));
      break;
    }
  }
  if (in_.nodes.empty()) {
    damage.tell();
    report_error("Femwater : Write_file - No mesh in %s: it holds no node (GN) record, nothing converted.\n",
                 meshName_.c_str());
    return false;
  }
  return true;
}

void FemwaterRun::renumber() {
  // Node index by id: a later node with the same id takes the id over.
  std::unordered_map<int, int> byId;
  byId.reserve(in_.ids.size());
  for (std::size_t i = 0; i < in_.ids.size(); ++i) byId[in_.ids[i]] = static_cast<int>(i);
  std::vector<int> kept(in_.nodes.size(), -1);
  for (std::size_t i = 0; i < in_.nodes.size(); ++i) {
    const Node& p = in_.nodes[i];
    if (owner_.inside_extents(p.x, p.y)) {
      kept[i] = static_cast<int>(out_.nodes.size());
      out_.nodes.push_back(p);
      source_.push_back(static_cast<int>(i));
    }
  }
  int unknown = 0;
  for (int s : {kPrism, kHex, kTet, kPyr}) {
    const CellSet& from = in_.sets[s];
    CellSet& to = out_.sets[s];
    const int k = from.perCell;
    for (int c = 0; c < from.count(); ++c) {
      std::array<int, 8> mapped{};
      bool keep = true;
      for (int i = 0; i < k && keep; ++i) {
        const int id = from.nodes[static_cast<std::size_t>(c) * k + i];
        const auto at = id < 0 ? byId.end() : byId.find(id);
        if (at == byId.end()) {
          ++unknown;
          keep = false;
          break;
        }
        mapped[i] = kept[at->second];
        keep = mapped[i] >= 0;
      }
      if (!keep) continue;
      to.nodes.insert(to.nodes.end(), mapped.begin(), mapped.begin() + k);
      to.materials.push_back(from.materials[c]);
    }
  }
  if (unknown > 0)
    report_error("Femwater : Write_file - %d elements of %s refer to nodes without a GN record and were skipped.\n",
                 unknown, meshName_.c_str());
}

bool FemwaterRun::write(const std::string& folder) {
  using oxu::formats::DataDef;
  const std::string title = owner_.project_file.GetFileTitle().c_str();
  const std::string fieldName = "FEM_" + title + (owner_.compress ? ".efz" : ".eff");
  // Another model of the run (MODFLOW, without subfolders) wrote its node coordinates under the
  // shared name already, or will write them after this mesh (an HDF5 project listing it later),
  // or an MT3D solution's field files in the same folder name the shared file: this mesh's
  // coordinates take a name of their own.
  const std::string sharedCoordName = "node_coordinates.xyz";
  const bool shared = oxu::formats::OutputRun::written(folder + "/" + sharedCoordName) ||
                      (!owner_.use_subfolders && (owner_.modflow_in_run || mt3d_in_folder()));
  const std::string coordName = shared ? "FEM_" + title + ".xyz" : sharedCoordName;
  const std::string elevName = "node_elevations.nd";
  const std::string connName = "FEM_" + title + ".conn";
  const std::string matName = "FEM_Material_ID.cell";
  // The side files are created under exactly the names the field file refers to them by.
  auto path = [&](const std::string& name) { return folder + "/" + name; };

  // The mesh's data sets with a first step, in list order.
  std::vector<std::pair<const oxu::GMSDataSet*, const oxu::TimeStep*>> data;
  const int available = owner_.count_datasets_with_id(0.06);
  for (int i = 0; i < available; ++i) {
    oxu::GMSDataSet* set = owner_.find_dataset_by_id(i, 0.06);
    if (set == nullptr) continue;
    set->rewind();
    const oxu::TimeStep* step = set->next_time_step();
    set->rewind();
    if (step == nullptr) {
      report_error("Femwater : Write_file - The data set [%s] of the mesh holds no time step (TS): left out of %s\n",
                   set->name, fieldName.c_str());
      continue;
    }
    if (step->values_read() < in_.nodes.size())
      report_error("Femwater : Write_file - %zu values of the data set [%s] for %zu nodes of %s: the rest written as "
                   "0\n",
                   step->values_read(), set->name, in_.nodes.size(), meshName_.c_str());
    else if (step->values_read() > in_.nodes.size())
      report_error("Femwater : Write_file - %zu values of the data set [%s] for %zu nodes of %s: the last %zu not "
                   "converted\n",
                   step->values_read(), set->name, in_.nodes.size(), meshName_.c_str(),
                   step->values_read() - in_.nodes.size());
    data.emplace_back(set, step);
  }
  const int n = static_cast<int>(data.size());
  const int m = static_cast<int>(out_.nodes.size());
  int k = 0;
  for (const CellSet& s : out_.sets) k += s.count() > 0;

  auto cannot_open = [&](const std::string& name, const oxu::formats::TextOut& out) {
    report_error("FEMWATER : Write_file - Error opening %s for writing: %s\n", path(name).c_str(), out.reason().c_str());
    return false;
  };
  report_status("   Writing file %s\n", fieldName.c_str());
  oxu::formats::FieldFileWriter field;
  if (!field.open(path(fieldName), owner_.compress)) return cannot_open(fieldName, field);
  field.comment("# GMStoOXU generated field file").definition(true, true);
  field.count("NSPACE", 3).count("NNODES", m).count("NUM_NODE_DATA", n + 1).count("NUM_CELL_DATA", 1);
  field.count("NCELL_SETS", k).nodes_file(coordName);

  report_status("   Writing file %s\n", coordName.c_str());
  {
    oxu::formats::TextOut coords;
    if (!coords.open(path(coordName), false)) return cannot_open(coordName, coords);
    coords.line("OXU\\IKV generated node coordinates file");
    for (const Node& p : out_.nodes) oxu::formats::write_node_coordinate_row(coords, p.x, p.y, p.z);
    if (!oxu::builders::close_output(coords, kWho)) return false;
  }

  for (int i = 0; i < n; ++i) {
    const int comps = data[i].second->num_components;
    DataDef def = DataDef::InFile(data[i].first->name, "");
    if (comps != 1) def.Veclen(comps, true);
    field.data_def("NODE_DATA_DEF", i, def);
  }
  field.data_def("NODE_DATA_DEF", n, DataDef::InOtherFile("Elevation", "", elevName).NoCols());

  {
    oxu::formats::TextOut elev;
    if (!elev.open(path(elevName), false)) {
      report_error("Femwater : Write_file - Error opening %s for output: %s.\n", path(elevName).c_str(),
                   elev.reason().c_str());
      return false;
    }
    report_status("   Writing file %s\n", elevName.c_str());
    elev.line("OXU\\IKV Converted node elevations file.");
    for (const Node& p : out_.nodes) elev.lf(p.z).end();
    if (!oxu::builders::close_output(elev, kWho)) return false;
  }

  field.line("NODE_DATA_START");
  for (int j = 0; j < m; ++j) {
    const std::size_t p = static_cast<std::size_t>(source_[j]);
    for (const auto& [set, step] : data) {
      for (int c = 0; c < step->num_components; ++c) field.lf(step->value(p, static_cast<std::size_t>(c))).blank();
    }
    field.end();
  }

  report_status("   Writing file %s\n", connName.c_str());
  static constexpr struct {
    Set set;
    const char* type;
  } kOrder[] = {{kTet, "Tet"}, {kPyr, "Pyr"}, {kPrism, "Prism"}, {kHex, "Hex"}};
  {
    oxu::formats::TextOut conn;
    if (!conn.open(path(connName), false)) return cannot_open(connName, conn);
    conn.line("OXU\\IKV Generated cell connectivity file");
    int s = 0, row = 2;
    for (const auto& o : kOrder) {
      const CellSet& set = out_.sets[o.set];
      const int c = set.count();
      if (c == 0) continue;
      field.cell_set_file(s, c, o.type, o.type, connName, row);
      for (int i = 0; i < c; ++i)
        oxu::formats::write_connectivity_row(
            conn, std::span<const int>(set.nodes.data() + static_cast<std::size_t>(i) * set.perCell, set.perCell),
            oxu::formats::ConnRow::BlankAfterEach);
      ++s;
      row += c;
    }
    if (!oxu::builders::close_output(conn, kWho)) return false;
  }

  report_status("   Writing file %s\n", matName.c_str());
  oxu::formats::TextOut mat;
  if (!mat.open(path(matName), false)) return cannot_open(matName, mat);
  mat.line("OXU\\IKV Generated cell material ID file");
  field.data_def("CELL_DATA_DEF", 0, DataDef::InOtherFile("Material_Number", "", matName).NoLineEnd());
  for (const auto& o : kOrder)
    for (float v : out_.sets[o.set].materials) mat.d(static_cast<int>(v)).end();
  // Both are complete: each is closed (and stays when written whole), whatever the other's fate.
  const bool matWritten = oxu::builders::close_output(mat, kWho);
  const bool fieldWritten = oxu::builders::close_output(field, kWho);
  return matWritten && fieldWritten;
}

bool FemwaterRun::run(const std::vector<String>& files) {
  report_status("____________________________________________________________\n");
  report_status("Converting FEMWATER data to the TCF file format.\n\n");
  SkFile solution;
  if (!find_solution(files, solution)) return false;
  if (solution.GetFilePath().GetLength() == 0) {
    report_status("Project contains no FEMWATER data, conversion complete.\n");
    return true;
  }
  // A solution the project names that cannot be read is not converted: said, and a failure.
  const std::string why = oxu::builders::unreadable(solution);
  if (!why.empty()) {
    report_error("Femwater : Write_file - Error opening Femwater solution file (*.fws) [%s]: %s\n", solution.DiskPath(),
                 why.c_str());
    return false;
  }
  const std::string folder = owner_.output_folder("FEM");
  SkFile mesh;
  if (!read_solution(solution, mesh)) return false;
  // A solution file of no GEOM card (of other text, or of no text at all) names no mesh.
  if (mesh.GetFilePath().GetLength() == 0) {
    report_error("Cannot open the mesh of [%s]: the solution file names no mesh file (GEOM), conversion aborted.\n",
                 solution.DiskPath());
    return false;
  }
  if (!read_mesh(mesh)) return false;
  renumber();
  return write(folder);
}

}  // namespace

bool FEMWbuilder::Write_File() {
  if (converter == nullptr) return false;
  FemwaterRun run(*converter);
  return run.run(files);
}
