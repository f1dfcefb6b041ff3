// write_MT3D: the MT3D concentrations of a converted project, one field file per transport step
// in the folder "mt3d" beside the project and one time-control file listing the steps with
// their dates. The field files refer to the node coordinate and connectivity files that
// write_to_OXU writes into the folder "general".
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "converters/ConverterFactory.h"
#include "converters/ModelPath.h"
#include "converters/modflow/ModflowLimits.h"
#include "converters/output/NodeMesh.h"
#include "converters/Reporter.h"
#include "converters/mt3d/TransportInactive.h"
#include "converters/formats/FieldFile.h"
#include "converters/formats/SideFiles.h"
#include "converters/formats/StagedFile.h"
#include "converters/formats/StepNames.h"

bool ConverterFactory::write_MT3D(SkFile& xyz, SkFile& conn, bool compress, int nnodes, Results& map,
                                  SkArray<double>& nodes) {
  // No file is written twice in one conversion (write_to_OXU's run, when it calls this).
  oxu::formats::OutputRun files;
  if (species_count <= 0) {
    std::printf("MT3D : Write_File - Concentration data not found.\n");
    return true;
  }
  const long long plane = static_cast<long long>(nrow) * ncol;
  if (!oxu::GridSizeAcceptable(nlay, nrow, ncol) || ibound.data == nullptr || ibound.ni < plane || ibound.nv < nlay ||
      nodes.data == nullptr || nodes.ni != ncol + 1 || nodes.nj != nrow + 1 || nodes.nk != 2 * nlay || nodes.nv != 4) {
    oxu::Reporter::console().error("MT3D : Write_File - No grid to write concentrations for.\n");
    return false;
  }
  // The concentration MT3D gives cells that take no part in transport (inactive, or dry in the
  // flow model): no value of a cell, so written as 0 and left out of the node values. Without the
  // package only markers beyond 1e29 are known as such.
  std::string unread;
  const oxu::TransportMarkers without_transport =
      oxu::TransportMarkersOf(oxu::DiskFolder(project_file), project_file.GetFileTitle(), nlay, nrow, ncol, unread,
                              nam_file, link_unit != -1 ? unit_name(link_unit) : std::string());
  if (!unread.empty()) tell_status("MT3D : Write_File - %s\n", unread.c_str());
  long long markers = 0;
  const std::string folder = oxu::FolderOf(project_file.DiskPath()) + "/mt3d";
  ::mkdir(folder.c_str(), 0777);  // an existing folder is no failure
  const std::string title = project_file.GetFileTitle().c_str();
  const std::string tcfPath = folder + "/" + oxu::LowerCase("MT3D_" + title + ".tcf");
  oxu::formats::TextOut tcf;
  if (!tcf.open(tcfPath, false)) {
    oxu::Reporter::console().error("MT3D : Write_File - Cannot open %s for writing: %s.\n", tcfPath.c_str(),
                                   tcf.reason().c_str());
    return false;
  }

  // Where the MT3D files name no time unit, the flow model's unit counts.
  const String& units = mt3d_time_units.GetLength() > 0 ? mt3d_time_units : time_units;
  const double factor = step_days_per_unit("MT3D", units.c_str());
  const int cells = static_cast<int>(plane) * nlay;
  // The step being written and the one after it, read ahead: a time the files record twice is
  // written once, from its last copy.
  SkArray<double> conc, ahead;
  if (!conc.SetDimensions(cells, species_count, 1, 1, 0.0) || conc.data == nullptr ||
      !ahead.SetDimensions(cells, species_count, 1, 1, 0.0) || ahead.data == nullptr) {
    oxu::Reporter::console().error("MT3D : Write_File - Not enough memory for %d species.\n", species_count);
    return false;
  }
  float time = -1.0f;
  std::printf("Writing MT3D Output files :\n");

  // What every step file shares: the cell sets, the active cells in the order of the cell lines,
  // and the nodes written with their weights.
  oxu::formats::Mt3dStepFile file;
  file.nnodes = nnodes;
  file.species = species_count;
  for (const String& name : species_names) file.speciesNames.push_back(name.c_str());
  file.xyzName = xyz.GetFileName().c_str();
  file.connName = conn.GetFileName().c_str();
  file.activePerLayer.assign(static_cast<std::size_t>(nlay), 0);
  std::vector<int> cellOrder;
  std::vector<unsigned char> active;
  cellOrder.reserve(static_cast<std::size_t>(cells));
  active.reserve(static_cast<std::size_t>(cells));
  for (int l = 0; l < nlay; ++l)
    for (int r = nrow - 1; r >= 0; --r)
      for (int c = 0; c < ncol; ++c) {
        const bool on = ibound.data[(static_cast<long long>(r) * ncol + c) * ibound.nv + l] == 1;
        file.activePerLayer[static_cast<std::size_t>(l)] += on;
        active.push_back(on ? 1 : 0);
        cellOrder.push_back((l * nrow + r) * ncol + c);
      }
  std::vector<long long> nodeOrder;
  for (int l = 0; l < nlay; ++l)
    for (int t = 0; t < 2; ++t)
      for (int r = nrow; r >= 0; --r)
        for (int c = 0; c <= ncol; ++c)
          if (nodes(c, r, 2 * l + t, 3) == 1.0)
            nodeOrder.push_back((static_cast<long long>(2 * l + t) * (nrow + 1) + r) * (ncol + 1) + c);
  file.nodeRowCount = static_cast<int>(nodeOrder.size());
  file.cellActive = active;

  const std::size_t ns = static_cast<std::size_t>(species_count);
  // A step whose file cannot be written is reported and left out of the time-control file; the
  // next step follows.
  bool allWritten = true;
  std::vector<double> nodeValues(nodeOrder.size() * ns), cellValues(cellOrder.size() * ns);
  concentration_failed = false;
  // Steps whose times print alike take names apart.
  oxu::formats::StepTimeTexts timeTexts(6);
  bool more = parseConcentration(conc, time) != 0;
  std::vector<float> twice;  // the times told recorded more than once
  while (more) {
    float next = -1.0f;
    while ((more = parseConcentration(ahead, next) != 0) && next == time) {
      conc.swap(ahead);
      if (std::find(twice.begin(), twice.end(), time) != twice.end()) continue;
      twice.push_back(time);
      tell_status("MT3D : Write_File - [%s] records time %.8g more than once; its last copy is written\n",
                  conc_paths.empty() ? "" : conc_paths.front().c_str(), static_cast<double>(time));
    }
    // The step after this one, once this one is written.
    struct Advance {
      SkArray<double>& conc;
      SkArray<double>& ahead;
      float& time;
      const float& next;
      ~Advance() {
        conc.swap(ahead);
        time = next;
      }
    } advance{conc, ahead, time, next};
    const std::string name = oxu::formats::mt3d_step_file_name(title, timeTexts.next(time), compress);
    std::printf("   %s\n", name.c_str());
    // The reference time's mark is not consulted: the sum counts as a date.
    const oxu::AutomationDate reference{mt3d_ref_time.value, true};
    const String date = oxu::DateText(oxu::AddDays(reference, static_cast<double>(time) * factor));

    const std::string path = folder + "/" + name;
    oxu::formats::FieldFileWriter out;
    if (!out.open(path, compress)) {
      oxu::Reporter::console().error("MT3D : Write File - Cannot open %s for writing: %s.\n", path.c_str(),
                                     out.reason().c_str());
      allWritten = false;
      continue;
    }
    for (std::size_t n = 0; n < nodeOrder.size(); ++n) {
      const int node = static_cast<int>(nodeOrder[n]);
      const int pairs = node < map.total_nodes() ? map.result_size(node) : 0;
      // The weighted mean of the node's cells with transport: the shares of cells without it go to
      // the others (a node with none of them is 0).
      for (std::size_t s = 0; s < ns; ++s) {
        double sum = 0.0, all = 0.0, kept = 0.0;
        for (int p = 0; p < pairs; ++p) {
          int cell = 0;
          double weight = 0.0;
          map.result(node, p, cell, weight);
          if (cell < 0 || cell >= cells) continue;
          const double v = conc.data[s * static_cast<std::size_t>(cells) + cell];
          all += weight;
          if (without_transport(v)) continue;
          kept += weight;
          sum += weight * v;
        }
        nodeValues[n * ns + s] = oxu::KeptMean(sum, all, kept);
      }
    }
    for (std::size_t k = 0; k < cellOrder.size(); ++k)
      for (std::size_t s = 0; s < ns; ++s) {
        const double v = conc.data[s * static_cast<std::size_t>(cells) + cellOrder[k]];
        const bool marker = without_transport(v);
        markers += marker && active[k] != 0;
        cellValues[k * ns + s] = marker ? 0.0 : v;
      }
    file.nodeValues = nodeValues;
    file.cellValues = cellValues;
    oxu::formats::write_mt3d_step(out, file);
    if (!out.close()) {
      oxu::Reporter::console().error("MT3D : Write File - Cannot write %s.\n", out.error().c_str());
      allWritten = false;
      continue;
    }
    oxu::formats::write_time_control_step(tcf, date.c_str(), name);
  }
  if (markers > 0)
    tell_status(
        "MT3D : Write_File - %lld concentrations of cells without transport (%s) written as 0 and left "
        "out of the node values\n",
        markers, without_transport.text().c_str());
  // Concentrations that ended at a damaged file (said): the steps before it stand, named.
  if (concentration_failed) allWritten = false;
  const std::string written = tcf.name();
  if (!tcf.close()) {
    oxu::Reporter::console().error("MT3D : Write File - Cannot write %s.\n", tcf.error().c_str());
    return false;
  }
  std::printf("   %s\n", written.c_str());
  return allWritten;
}
