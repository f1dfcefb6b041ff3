/*
 * Moves a GMS MODFLOW model from its files into a ConverterFactory: the reading steps let a parser
 * fill a plain value struct, then copy that into the factory's fields. The steps feed one another
 * through those fields. The superfile gives mfn_file, the name file gives the paths of the other
 * files, and the DIS step gives the grid shape and edges that the BAS6 step needs. A step called
 * too early works on whatever the fields held before.
 */
#include "converters/gms/GmsModel.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "converters/gms/GmsIndexFiles.h"
#include "converters/ModelPath.h"
#include "converters/Reporter.h"

namespace oxu::gms {
namespace {

// The superfile's values that ConverterFactory holds under the same names.
template <typename From, typename To>
void CopyPlacement(const From& f, To& t) {
  t.dir_x = f.dir_x, t.dir_y = f.dir_y, t.dir_z = f.dir_z;
  t.origin_x = f.origin_x, t.origin_y = f.origin_y, t.origin_z = f.origin_z;
  t.rot_z = f.rot_z;
  t.ref_time = f.ref_time;
  t.length_units = f.length_units;
  t.time_units = f.time_units;
}

}  // namespace

bool ReadModelSuperfile(ConverterFactory& m) {
  SuperfileRules rules;
  rules.missing = "MODFLOW:: No mfs file detected.\n";
  rules.open_failed = "MODFLOW:: Error opening MFS file.\n";
  SuperfileValues v;
  v.name_file = m.mfn_file;
  // The values start as the model's own, so whatever ReadSuperfile leaves alone comes back
  // unchanged from the copy below.
  CopyPlacement(m, v);
  v.material_ids.assign(m.material_ids.data, m.material_ids.data + std::max(0, m.material_ids.size));
  const ReadResult read = ReadSuperfile(m.mfs_file, rules, v);
  m.mfn_file = v.name_file;
  CopyPlacement(v, m);
  // The cap keeps the count within an int.
  const int n = static_cast<int>(std::min<std::size_t>(v.material_ids.size(), 1u << 30));
  if (n != m.material_ids.size) m.material_ids.set_size(n, 0);
  // The second bound holds the loop to the size the array really has, should set_size not have
  // reached n.
  for (int i = 0; i < n && i < m.material_ids.size; ++i) m.material_ids.data[i] = v.material_ids[i];
  return read != ReadResult::kMissing && read != ReadResult::kOpenFailed;
}

bool ReadModelNameFile(ConverterFactory& m) {
  // Filled by position: heads come before budget here, and a swap would still compile because both
  // are SkFile paths.
  NameFileEntries e{m.dis_file, m.ba6_file, m.hed_file, m.ccf_file, m.flow_file, m.flow_type};
  NameFileRules rules;
  rules.name_missing = true;  // told with its path
  const bool read = ReadNameFile(m.mfn_file, rules, e);
  m.dis_file = e.dis_file;
  m.ba6_file = e.bas6_file;
  m.hed_file = e.heads_file;
  m.ccf_file = e.budget_file;
  m.flow_file = e.flow_file;
  m.flow_type = e.flow_type;
  return read;
}

bool ReadModelDis(ConverterFactory& m, const GridRules& rules, bool size_step_times) {
  DisGrid g;
  const DisStage stage = ReadDis(m.dis_file, rules, g);
  if (stage == DisStage::kNotOpened) return false;
  // Stages are compared by order, so the enumerators must stay in reading order. A file that stops
  // early still returns true, with only the fields up to its stage replaced.
  if (stage < DisStage::kHeading) return true;
  m.nlay = g.nlay, m.nrow = g.nrow, m.ncol = g.ncol, m.nper = g.nper;
  TellConfiningBeds(g, m.dis_file, [&m](const std::string& line) { m.tell_status("%s", line.c_str()); });
  if (stage < DisStage::kColumns) return true;
  if (m.col_edges.set_size(static_cast<int>(g.col_edges.size()), 0.0))
    std::copy(g.col_edges.begin(), g.col_edges.end(), m.col_edges.data);
  if (stage < DisStage::kSized) return true;
  if (m.row_edges.set_size(static_cast<int>(g.row_edges.size()), 0.0))
    std::copy(g.row_edges.begin(), g.row_edges.end(), m.row_edges.data);
  // Layers lie between surfaces, hence nlay + 1 of them: 2 layers of 10 x 20 cells give a plane of
  // 200, 600 elevations and 400 ibound entries.
  const int plane = g.nrow * g.ncol;
  m.elevations.SetDimensions(plane, 1, 1, g.nlay + 1, 0.0);
  if (m.elevations.data != nullptr) std::copy(g.elevations.begin(), g.elevations.end(), m.elevations.data);
  m.ibound.SetDimensions(plane, 1, 1, g.nlay, 0);
  // The periods the file gave: a declared count sizes nothing.
  m.periods.set_size(static_cast<int>(g.periods.size()), StressPeriod{});
  if (stage < DisStage::kComplete) return !g.hdf5_failed;
  // Bounded by both counts, since nper is only what the file declares and may exceed the periods
  // it gave.
  for (int p = 0; p < g.nper && p < m.periods.size; ++p) m.periods.data[p] = {g.periods[p].length, g.periods[p].nstp};
  m.total_steps = g.total_steps;
  if (size_step_times) m.step_times.SetDimensions(g.nper, g.most_steps, 1, 1, -1.0);
  return true;
}

bool ReadModelBas6(ConverterFactory& m, const GridRules& rules) {
  BasGrid grid;
  grid.nlay = m.nlay, grid.nrow = m.nrow, grid.ncol = m.ncol;
  // The grid only points at these copies, so they must live until ReadBas6 returns.
  const std::vector<double> cols(m.col_edges.data, m.col_edges.data + std::max(0, m.col_edges.size));
  const std::vector<double> rows(m.row_edges.data, m.row_edges.data + std::max(0, m.row_edges.size));
  grid.col_edges = &cols;
  grid.row_edges = &rows;
  grid.rot_z = m.rot_z, grid.origin_x = m.origin_x, grid.origin_y = m.origin_y;
  grid.inside = [&m](double x, double y) {
    // Negated comparisons: a coordinate that is not a number passes, as in the base reader.
    return !m.crop || (!(x < m.xmin) && !(x > m.xmax) && !(y < m.ymin) && !(y > m.ymax));
  };
  BasStatus out;
  const BasResult result = ReadBas6(m.ba6_file, rules, grid, out);
  if (result == BasResult::kNotOpened) return false;
  m.origin_z = 0.0;
  m.hnoflo_read = out.has_no_flow;
  m.fixed_head_cells = out.fixed_head;
  // The flow package's item 1 and layer types, for the dry rule of the heads.
  m.layer_can_dry.clear();
  // Reset before the flow package is read, so that a failed or incomplete read leaves no dry rule
  // from an earlier model.
  m.hdry_read = false;
  FlowPackageTerms terms;
  std::string why;
  // Needs free_format from the BAS6 result, so it cannot move above ReadBas6. The caller must have
  // set rules.report, which is dereferenced here.
  if (ReadFlowTerms(m.flow_file, m.flow_type, m.nlay, out.free_format, *rules.report, terms, why)) {
    if (!terms.note.empty()) m.tell_status("%s", terms.note.c_str());
    if (terms.complete) {
      m.layer_can_dry = terms.can_dry;
      m.hdry = terms.hdry;
      m.hdry_read = true;
    }
  } else if (!why.empty()) {
    m.tell_status("MODFLOW : The %s file [%s] cannot be read: %s; its layer types are not known.\n",
                  m.flow_type.c_str(), m.flow_file.DiskPath(), why.c_str());
  }
  m.hnoflo = out.no_flow;
  if (m.active_per_layer.set_size(static_cast<int>(out.active.size()), 0))
    std::copy(out.active.begin(), out.active.end(), m.active_per_layer.data);
  if (!out.status.empty()) {
    // The array sized by the DIS step is reused when its count matches. An empty status leaves
    // ibound untouched.
    if (m.ibound.count() != static_cast<int>(out.status.size()))
      m.ibound.SetDimensions(m.nrow * m.ncol, 1, 1, m.nlay, 0);
    if (m.ibound.data != nullptr) std::copy(out.status.begin(), out.status.end(), m.ibound.data);
  }
  return !out.hdf5_failed;
}

bool OpenResultFiles(ConverterFactory& m) {
  for (int i = 0; i < m.unit_files.size; ++i) {
    // The array owns its streams: they are closed before set_size discards the entries, and nulled
    // so none is closed twice.
    if (m.unit_files.data[i] != nullptr) std::fclose(m.unit_files.data[i]);
    m.unit_files.data[i] = nullptr;
  }
  m.unit_files.set_size(2, nullptr);
  m.budget_unit = 0;
  m.head_unit = 1;
  // Both read-only: neither is ever written, so write-protected files are as good. Heads
  // without a budget are still converted.
  for (const SkFile* file : {&m.ccf_file, &m.hed_file}) {
    const bool named = file->GetFilePath().GetLength() > 0;
    std::string why;
    FILE* stream = named ? OpenModelFile(*file, true, &why) : nullptr;
    // A model may save no budget; without heads there is no time step to write.
    if (stream == nullptr && named && !why.empty())
      Reporter::console().error("%s is not read: %s\n", file->DiskPath(), why.c_str());
    else if (stream == nullptr && named)
      Reporter::console().error("%s file not found\n", file->DiskPath());
    else if (stream == nullptr && file == &m.hed_file)
      Reporter::console().error("The name file [%s] lists no head file; no time step is written.\n",
                                m.mfn_file.DiskPath());
    // The slot is chosen by the address of the member, which works because the loop runs over
    // pointers to the model's own fields. A failed open stores null.
    m.unit_files.data[file == &m.ccf_file ? m.budget_unit : m.head_unit] = stream;
  }
  return m.unit_files.data[m.head_unit] != nullptr;
}

}  // namespace oxu::gms
