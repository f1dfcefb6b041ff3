// The HDF5 road of the project driver: the root group's members in name order, walked twice.
// The first walk reads the material table and keeps the "Ini" group; the second hands every
// module group (or every object group inside a module) to the builder of its kind. Every read
// goes through the checked HDF5 layer; a group that cannot be read is reported and skipped.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "converters/gms/Hdf5.h"
#include "converters/ModelPath.h"
#include "converters/ShownText.h"
#include "project/ProjectLines.h"
#include "project/GMStoOXU.h"
#include "converters/HostHooks.h"
#include "project/builders/BuilderSupport.h"

namespace h5 = oxu::h5;

namespace {

// Bounds of the tables of a project file: one-dimensional, at most this many entries.
constexpr std::uint64_t kMaxEntries = 1u << 22;
const h5::ArrayLimits kTable{1, kMaxEntries};
const h5::StringLimits kStrings{1, kMaxEntries, 4096};

void skipped(const std::string& group, const std::string& why) {
  report_error("GMStoOXU : parse_header - HDF5 group [%s] skipped: %s\n", group.c_str(), why.c_str());
}

// The group at `name` of the root: false when there is none (nothing said), or when something
// else stands there (a data set, say: `why` says so).
bool open_member_group(std::int64_t root, const std::string& name, h5::Handle& group, std::string& why) {
  why.clear();
  if (h5::KindAt(root, name) == h5::Kind::kMissing) return false;
  return h5::OpenGroup(root, name, group, why);
}

}  // namespace

void GMStoOXU::parse_hdf5_project() {
  // What only a fill value backs is bounded over the whole conversion, not per read.
  h5::FillBudget fill;
  h5::Handle file;
  std::string why;
  const bool opened = h5::OpenFile(project_file.DiskPath(), file, why);
  report_status("New file type");
  hdf5_project = true;
  if (!opened) {
    // A file of the HDF5 signature that cannot be opened (or no HDF5 library to open it with):
    // nothing to walk.
    report_error("GMStoOXU : parse_header - Error opening project file [%s]: %s\n",
                 project_name().c_str(), why.c_str());
    return;
  }
  std::vector<std::string> members;
  if (!h5::ListMembers(file.get(), members, why)) {
    skipped("/", why);
    return;
  }
  // A GMS project holds at least one of the groups a conversion reads.
  static const char* const kGroups[] = {"2DScatterModule", "3DScatterModule", "TINModule", "Images", "2DGridModule",
                                        "BoreholeModule",  "Solutions",       "Model Files", "Ini", "Material"};
  const bool gms = std::any_of(members.begin(), members.end(), [](const std::string& name) {
    return std::any_of(std::begin(kGroups), std::end(kGroups), [&](const char* g) { return name == g; });
  });
  if (!gms) {
    report_error("GMStoOXU : parse_header - [%s] is an HDF5 file but not a GMS project; nothing converted.\n",
                 project_name().c_str());
    return;
  }
  h5::Handle ini;
  for (const std::string& name : members) read_material_names(file.get(), name, ini);
  ini_group = ini.get();
  ini_tables_ = IniTables{};
  for (const std::string& name : members) scan_hdf5_modules(file.get(), name);
  file.reset();
  ini.reset();
  ini_group = -1;
  ini_tables_ = IniTables{};
}

int GMStoOXU::read_material_names(std::int64_t root, const std::string& name, h5::Handle& ini) {
  if (name != "Ini" && name != "Material") return 0;
  h5::Handle group;
  std::string why;
  if (!open_member_group(root, name, group, why)) {
    // Settings or materials that cannot be had are damage the run goes on past.
    if (!why.empty()) {
      CountErrors said;
      skipped(name, why);
      note_errors(true, said.count());
    }
    return 0;
  }
  // The walk goes on past "Ini": "Material" sorts after it.
  if (name == "Ini" && !ini) ini = std::move(group);
  else if (name == "Material") read_material_table(group.get(), name);
  return 0;
}

bool GMStoOXU::read_material_table(std::int64_t group, const std::string& path) {
  std::vector<int> ids;
  std::vector<std::string> names;
  std::string why;
  const bool idsRead = h5::ReadInts(group, "Id", ids, kTable, why);
  if (!idsRead) why = oxu::builders::named_failure(group, "Id", why);
  if (!idsRead || !h5::ReadStrings(group, "Name", names, kStrings, why)) {
    if (idsRead) why = oxu::builders::named_failure(group, "Name", why);
    // The same loss as a "Material" that is no group: damage the run goes on past.
    CountErrors said;
    skipped(path, why);
    note_errors(true, said.count());
    return false;
  }
  // A material of an id without a name is written unnamed; a name without an id is never looked
  // up. Damage the run goes on past.
  if (ids.size() != names.size()) {
    CountErrors said;
    report_error(
        "GMStoOXU : parse_header - HDF5 group [%s] of [%s] holds %zu material ids and %zu names; a material "
        "without a name is written unnamed\n",
        path.c_str(), project_name().c_str(), ids.size(), names.size());
    note_errors(true, said.count());
  }
  // Both tables lose their first entry; the ids keep their count, the last one twice.
  const int n = static_cast<int>(ids.size());
  material_ids.set_size(n, 0);
  for (int i = 0; i < n; ++i) material_ids.data[i] = ids[static_cast<std::size_t>(i + 1 < n ? i + 1 : i)];
  const int m = static_cast<int>(names.size());
  material_names.set_size(m, String(""));
  for (int i = 0; i + 1 < m; ++i) material_names.data[i] = String(names[static_cast<std::size_t>(i + 1)].c_str());
  return true;
}

void GMStoOXU::run_builder(FileBuilder& builder, std::int64_t group) {
  hdf5_group = group;
  run_builder(builder);
}

int GMStoOXU::scan_hdf5_modules(std::int64_t root, const std::string& name) {
  // A module of a kind switched on that is no group (a data set, say) holds nothing that can be
  // converted: said, and a failure, as an object of a module that is no group is.
  const bool wanted = name == "2DScatterModule"  ? do_scat2d
                      : name == "3DScatterModule" ? do_scat3d
                      : name == "TINModule"       ? do_tin
                      : name == "Images"          ? do_image
                      : name == "2DGridModule"    ? do_grid2d
                      : name == "BoreholeModule"  ? do_borehole
                      : name == "Solutions"       ? do_modflow || do_mt3d || do_femwater
                                                  : false;
  h5::Handle module;
  std::string why;
  if (!open_member_group(root, name, module, why)) {
    if (wanted && !why.empty()) skipped(name, why);
    return 0;
  }
  struct PerObject {
    const char* module;
    bool on;
    FileBuilder* builder;
  };
  const PerObject perObject[] = {{"2DScatterModule", do_scat2d, &scat2d_builder},
                                 {"3DScatterModule", do_scat3d, &scat3d_builder},
                                 {"TINModule", do_tin, &tin_builder},
                                 {"Images", do_image, &image_builder}};
  for (const PerObject& p : perObject) {
    if (name != p.module) continue;
    std::vector<std::string> objects;
    if (!h5::ListMembers(module.get(), objects, why)) {
      skipped(name, why);
      return 0;
    }
    for (const std::string& object : objects) {
      if (!p.on) continue;
      // A member that is no group is reported; it still runs the builder, which says the group
      // is invalid.
      h5::Handle group;
      if (!h5::OpenGroup(module.get(), object, group, why)) skipped(name + "/" + object, why);
      run_builder(*p.builder, group.get());
    }
    return 0;
  }
  if (name == "2DGridModule" || name == "BoreholeModule") {
    const bool grid = name == "2DGridModule";
    if (grid ? do_grid2d : do_borehole) run_builder(grid ? static_cast<FileBuilder&>(grid2d_builder) : bore_builder, module.get());
    return 0;
  }
  if (name == "Solutions") {
    std::vector<std::string> solutions;
    if (!h5::ReadStrings(module.get(), "Solution Type", solutions, kStrings, why)) {
      skipped(name, oxu::builders::named_failure(module.get(), "Solution Type", why));
      return 0;
    }
    // The builder of each entry of the table (none for a kind that is off or unknown). A
    // solution to convert needs the "Model Files" group: without it no solution builder runs.
    auto builder_of = [&](const std::string& type) -> FileBuilder* {
      if (do_modflow && type == "MODFSOL") return &modflow_builder;
      if (do_mt3d && type == "MT3DSOL") return &mt3d_builder;
      if (do_femwater && type == "FEMWSOL") return &femw_builder;
      return nullptr;
    };
    h5::Handle modelFiles;
    if (!h5::OpenGroup(root, "Model Files", modelFiles, why)) {
      if (std::any_of(solutions.begin(), solutions.end(), builder_of)) skipped("Model Files", why);
      return 0;
    }
    modflow_in_run = do_modflow && std::find(solutions.begin(), solutions.end(), "MODFSOL") != solutions.end();
    mt3d_in_run = do_mt3d && std::find(solutions.begin(), solutions.end(), "MT3DSOL") != solutions.end();
    const bool femwater_in_run =
        do_femwater && std::find(solutions.begin(), solutions.end(), "FEMWSOL") != solutions.end();
    tell_model_files(modelFiles.get(), femwater_in_run);
    // A solution listed again is the same solution: it is converted once.
    std::vector<FileBuilder*> ran;
    for (const std::string& s : solutions) {
      FileBuilder* builder = builder_of(s);
      if (builder == nullptr) continue;
      if (std::find(ran.begin(), ran.end(), builder) != ran.end()) {
        report_status("Solution %s listed again: converted once.\n", s.c_str());
        continue;
      }
      ran.push_back(builder);
      run_builder(*builder, modelFiles.get());
    }
  }
  return 0;
}

void GMStoOXU::tell_model_files(std::int64_t group, bool femwater) {
  using oxu::project::Builder;
  using oxu::project::Converts;
  std::vector<std::string> names;
  std::string why;
  oxu::h5::StringLimits limits;
  limits.max_elements = 1 << 16;
  // A list that cannot be read is told by each solution's builder.
  if (!h5::ReadStrings(group, "Model Files", names, limits, why)) return;
  // What a solution of the run converts from an entry; of each, the builders take the last.
  struct Kind {
    Converts what;
    bool on;
    const char* named;
  };
  const Kind kinds[] = {{Converts::Superfile, modflow_in_run || mt3d_in_run, "superfile (.mfs)"},
                        {Converts::Species, mt3d_in_run, "species file (.mts)"},
                        {Converts::Femwater, femwater, "FEMWATER solution (.fws)"}};
  const String folder = project_file.GetDirectoryName();
  std::vector<std::pair<Converts, std::string>> entries;  // each entry's kind and file on disk
  for (const std::string& name : names) {
    const SkFile file = oxu::ResolveModelPath(folder, name.c_str());
    Converts what = Converts::Nothing;
    for (Builder b : {Builder::Modflow, Builder::Mt3d, Builder::Femwater}) {
      const Converts c = oxu::project::converts(b, file);
      if (c == Converts::Superfile || c == Converts::Species || c == Converts::Femwater) what = c;
    }
    entries.emplace_back(what, file.DiskPath());
  }
  CountErrors said;
  for (const Kind& k : kinds) {
    if (!k.on) continue;
    std::size_t kept = entries.size();
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (entries[i].first == k.what) kept = i;
    if (kept == entries.size()) continue;
    for (std::size_t i = 0; i < kept; ++i) {
      // A file listed again is the one converted.
      if (entries[i].first != k.what || entries[i].second == entries[kept].second) continue;
      // An entry whose file cannot be read either is told with the cause, as a project line is.
      const std::string shown = oxu::shown_word(names[i], 1024);
      const std::string why = oxu::builders::unreadable(SkFile(entries[i].second.c_str()));
      const std::string cause = why.empty() ? std::string() : ", and [" + shown + "] cannot be read: " + why;
      report_error(
          "GMStoOXU : parse_header - entry %zu [%s] of %s not converted: a project converts one %s, the "
          "last ([%s])%s\n",
          i + 1, shown.c_str(), h5::FullName(group, "Model Files").c_str(), k.named,
          oxu::shown_word(names[kept], 1024).c_str(), cause.c_str());
    }
  }
  note_errors(true, said.count());
}

bool GMStoOXU::read_ini_table(const char* name, std::vector<std::string>& entries) const {
  std::string why;
  if (h5::ReadStrings(ini_group, name, entries, kStrings, why)) return true;
  why = oxu::builders::named_failure(ini_group, name, why);
  entries.clear();
  // Without "Names" nothing is found, as said at each lookup; any other damage is told here,
  // once for the run.
  if (std::strcmp(name, "Names") == 0 && h5::KindAt(ini_group, name) == h5::Kind::kMissing) return false;
  report_error("GMStoOXU : lookup_property - HDF5 group [Ini] of [%s]: %s; its settings read as not set\n",
               project_file.DiskPath(), why.c_str());
  return false;
}

void GMStoOXU::lookup_property(const String& section, const String& key, String& result) const {
  result = "";
  IniTables& ini = ini_tables_;
  if (ini.group != ini_group) {
    ini = IniTables{};
    ini.group = ini_group;
    ini.names_read = ini_group >= 0 && read_ini_table("Names", ini.names);
  }
  if (!ini.names_read) {
    report_status("Section %s, Key %s, not found.", section.c_str(), key.c_str());
    return;
  }
  const std::vector<std::string>& names = ini.names;
  bool inSection = false;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!inSection) inSection = std::strcmp(names[i].c_str(), section.c_str()) == 0;
    if (!inSection || std::strcmp(names[i].c_str(), key.c_str()) != 0) continue;
    if (!ini.values_tried) {
      ini.values_tried = true;
      ini.values_read = read_ini_table("Values", ini.values);
      // Settings past the shorter table have no value (or no name): told once for the run.
      if (ini.values_read && ini.values.size() != names.size())
        report_error(
            "GMStoOXU : lookup_property - HDF5 group [Ini] of [%s] holds %zu names and %zu values; a setting "
            "without a value reads as not set\n",
            project_file.DiskPath(), names.size(), ini.values.size());
    }
    if (!ini.values_read) return;
    if (i < ini.values.size())
      result = ini.values[i].c_str();
    else
      report_status("Unmatch ini file found for Section %s, Key %s", section.c_str(), key.c_str());
    return;
  }
  report_status("Section %s, Key %s, not found.", section.c_str(), key.c_str());
}
