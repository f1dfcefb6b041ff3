/*
 * Reads a MODFLOW grid through a chain of four files, in which each step supplies what the next
 * one needs. The superfile gives the name file, the placement and the row direction; the name file
 * gives the paths of the other two; the discretisation file gives the sizes and edges with which
 * the basic package's statuses are read and cropped. The first failure ends the chain. The mesh
 * step then works on a view of the filled grid, so the read must have succeeded before it.
 */
#include "project/builders/Mt3dGrid.h"

#include "converters/gms/GmsIndexFiles.h"
#include "project/GMStoOXU.h"
#include "converters/HostHooks.h"
#include "converters/Reporter.h"
#include "project/builders/BuilderSupport.h"

namespace oxu::mt3d {

namespace {

const char* const kTranslation = "MT3D : Write_File - Error reading translation coordinates! \n%s\n";

// Passes the mesh build's progress on to the hooks. Only the elevation and weight stages restart
// the range at 0 to nlay; a layer call is forwarded whatever its stage.
class LayerProgress : public MeshProgress {
 public:
  explicit LayerProgress(int nlay) : nlay_(nlay) {}
  void begin(MeshStage stage) override {
    if (stage == MeshStage::Elevations || stage == MeshStage::Weights) GMS_StartProgress(0, nlay_);
  }
  void layer(MeshStage, int layer) override { GMS_SetProgress(layer); }

 private:
  int nlay_;
};

}  // namespace

// Gives pointers into this grid's own vectors, not copies, so the grid must outlive the result and
// its arrays must not be resized meanwhile.
CellGrid Grid::cell_grid() const {
  CellGrid g;
  g.nrow = dis.nrow;
  g.ncol = dis.ncol;
  g.nlay = dis.nlay;
  g.col_edges = dis.col_edges.data();
  g.row_edges = dis.row_edges.data();
  g.status = bas.status.data();
  // Statuses lie layer by layer within a cell column, as Grid::status() indexes them. With 3
  // layers and 4 columns, row 1, column 2 starts at (1 * 4 + 2) * 3 = 18.
  g.status_cell = dis.nlay;
  g.status_layer = 1;
  g.status_count = bas.status.size();
  g.elev = dis.elevations.data();
  // Layers are bounded by one more surface than there are layers, so the stride differs from that
  // of the statuses: the same column starts at 6 * 4 = 24.
  g.elev_cell = dis.nlay + 1;
  g.elev_surface = 1;
  g.elev_count = dis.elevations.size();
  return g;
}

// The grid is filled as the files are read, so after a false return it may hold part of the values
// and must not be used.
bool ReadGrid(const SkFile& superfile, const GMStoOXU& converter, Grid& grid) {
  const Reporter& hooks = Reporter::hooks();

  gms::SuperfileRules superRules;
  superRules.report = &hooks;
  superRules.open_failed = "MT3D : Write_File - Error opening MODFLOW (.mfs) file for grid data.\n";
  superRules.translation_error = kTranslation;
  superRules.reftime_error = nullptr;
  superRules.ijk = gms::IjkRule::kWordOneY;
  superRules.units = false;
  superRules.dmat = gms::DefaultMaterial::kIgnored;
  superRules.material_block = false;
  // A grid file that cannot be read is said with its path and why (the readers' own messages
  // name no file).
  auto readable = [](const SkFile& file, const char* kind, const char* what) {
    // An empty path is told apart first, so that the message says no file is named instead of
    // showing an empty path.
    const bool named = file.GetFilePath().GetLength() > 0;
    const std::string why = named ? builders::unreadable(file) : std::string("the project names none");
    if (why.empty()) return true;
    const std::string shown = named ? std::string(" [") + file.DiskPath() + "]" : std::string();
    report_error("MT3D : Write_File - Error opening %s file%s for %s: %s.\n", kind, shown.c_str(), what, why.c_str());
    return false;
  };
  gms::SuperfileValues super;
  super.dir_y = 1;  // rows rise from y = 0 unless an "IJK -y" line says otherwise
  if (!readable(superfile, "MODFLOW (.mfs)", "grid data")) return false;
  if (gms::ReadSuperfile(superfile, superRules, super) != gms::ReadResult::kDone) return false;
  grid.rot_z = super.rot_z, grid.origin_x = super.origin_x, grid.origin_y = super.origin_y;

  gms::NameFileRules nameRules;
  nameRules.report = &hooks;
  nameRules.missing = "MT3D : Write_file - (*.mfn) does not exist, make sure you are using a GMS 4.0 project.\n";
  nameRules.name_missing = true;
  nameRules.binary_files = false;
  gms::NameFileEntries names;
  if (!gms::ReadNameFile(super.name_file, nameRules, names)) return false;

  gms::GridRules rules;
  rules.report = &hooks;
  rules.texts.kind = "MT3D";
  rules.texts.dis_open_failed = "MT3D : Write_File - Error opening (.dis) file for grid coordinates.\n";
  // The discretisation file's reading errors name it.
  const std::string disFile = names.dis_file.DiskPath();
  // The rules receive these texts as c_str() pointers, so the strings must stay alive and
  // unchanged until ReadBas6, which is given the same rules, has returned.
  const std::string heading = builders::read_error_format("MT3D", "translation coordinates", disFile),
                    columns = builders::read_error_format("MT3D", "column coordinates", disFile),
                    rows = builders::read_error_format("MT3D", "row coordinates", disFile),
                    elevations = builders::read_error_format("MT3D", "cell elevation", disFile);
  rules.texts.heading_error = heading.c_str();
  rules.texts.column_error = columns.c_str();
  rules.texts.row_error = rows.c_str();
  rules.texts.elevation_error = elevations.c_str();
  rules.texts.bas_open_failed = "MT3D : Write_File - Error opening(.ba6) file for cell status.\n";
  rules.texts.bas_other_word = nullptr;
  rules.texts.status_error = "MT3D : Write_File - Error reading cell status on line %d!\n%s\n";
  rules.hdf5_arrays = true;
  rules.rows_from_top = super.dir_y == -1;
  // A file the project does not name skips this check and goes on to the reader, which has its own
  // text for a failed opening.
  if (names.dis_file.GetFilePath().GetLength() > 0 && !readable(names.dis_file, "(.dis)", "grid coordinates"))
    return false;
  // Anything short of a complete read is a failure, because the status step below takes its sizes
  // and edges from this result.
  if (gms::ReadDis(names.dis_file, rules, grid.dis) != gms::DisStage::kComplete) return false;

  gms::BasGrid basGrid;
  basGrid.nlay = grid.dis.nlay;
  basGrid.nrow = grid.dis.nrow;
  basGrid.ncol = grid.dis.ncol;
  // The edges are lent by address, so grid.dis must not be replaced while the statuses are read.
  basGrid.col_edges = &grid.dis.col_edges;
  basGrid.row_edges = &grid.dis.row_edges;
  basGrid.rot_z = super.rot_z;
  basGrid.origin_x = super.origin_x;
  basGrid.origin_y = super.origin_y;
  basGrid.inside = [&converter](double x, double y) { return converter.inside_extents(x, y); };
  if (names.bas6_file.GetFilePath().GetLength() > 0 && !readable(names.bas6_file, "(.ba6)", "cell status"))
    return false;
  return gms::ReadBas6(names.bas6_file, rules, basGrid, grid.bas) == gms::BasResult::kDone;
}

bool BuildMesh(const Grid& grid, NodeMesh& mesh) {
  LayerProgress progress(grid.nlay());
  // The progress object is a local lent to this one call; on failure the mesh itself holds the
  // reason.
  if (mesh.build(grid.cell_grid(), &progress)) return true;
  report_error("MT3D : Write_File - Cannot place the grid's nodes: %s\n", mesh.error().c_str());
  return false;
}

}  // namespace oxu::mt3d
