/*
 * Holds the settings and shared tables of one conversion and exposes them through a C interface
 * built on an opaque handle. The caller creates a handle, applies the settings, runs the parse and
 * then asks for the status; the setters and the parse return the handle they were given. During a
 * run, the builders reach the extents, data sets, materials and output paths through a pointer
 * back to the driver.
 */
#include "project/GMStoOXU.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "converters/HostHooks.h"
#include "foundation/DiskPath.h"

GMStoOXU::GMStoOXU() {
  material_names.fill = String("");
  for (FileBuilder* b : builders()) b->converter = this;
}

std::array<FileBuilder*, 9> GMStoOXU::builders() {
  return {&modflow_builder, &mt3d_builder, &femw_builder, &image_builder, &scat3d_builder,
          &scat2d_builder,  &grid2d_builder, &tin_builder,  &bore_builder};
}

// Data sets go oldest first, while the builders and the other members still exist.
GMStoOXU::~GMStoOXU() {
  while (!datasets.empty()) datasets.pop_front();
}

// Takes effect only when every check passes: after a reported error the earlier destination stays
// in force.
void GMStoOXU::set_destination(const char* path) {
  const char* text = path ? path : "";
  // The path itself is looked up: a path ending in a separator names no entry.
  const std::size_t len = std::char_traits<char>::length(text);
  const bool trailing = len > 0 && (text[len - 1] == '/' || text[len - 1] == '\\');
  SkFile found(text);
  // A path that comes to the working folder itself (".", "a/..") names it: the folder is held by
  // its full path, since a path of no part names nothing.
  if (len > 0 && !trailing && oxu::NormalizePath(text).empty() && text[0] != '/' && text[0] != '\\') {
    // The error code overload does not throw; if the working folder cannot be had, the text as
    // given goes on to the checks below.
    std::error_code error;
    const std::filesystem::path here = std::filesystem::current_path(error);
    if (!error) found.SetFile(here.string().c_str());
  }
  struct stat st;
  if (len == 0 || trailing || !found.FileExists() || ::stat(found.DiskPath(), &st) != 0) {
    report_error("GMStoOXU : set_destination - [%s] Invalid Directory Name!\n", text);
    return;
  }
  if (!S_ISDIR(st.st_mode)) {
    report_error("GMStoOXU : set_destination - [%s] Path leads to file, not directory!\n", text);
    return;
  }
  destination = found;
}

// Points on the border count as inside: with xmin 0 and xmax 10, x = 10 is kept. A NaN coordinate
// fails all four comparisons and is kept too.
bool GMStoOXU::inside_extents(double x, double y) const {
  if (!crop) return true;
  return !(x < xmin || x > xmax || y < ymin || y > ymax);
}

// The list keeps ownership; the returned pointer is good until its entry is removed.
oxu::GMSDataSet* GMStoOXU::new_dataset() {
  datasets.push_back(std::make_unique<oxu::GMSDataSet>());
  return datasets.back().get();
}

// Keys are doubles, so they match within 1e-6. The count bounds the index that find_dataset_by_id
// accepts: 0 to count - 1.
int GMStoOXU::count_datasets_with_id(double key) const {
  int n = 0;
  for (const auto& d : datasets)
    if (std::fabs(key - d->key()) < 1e-6) ++n;
  return n;
}

// The index drops only on a match, as && stops before n-- otherwise. With keys 5, 7, 5 and n = 1,
// key 5 yields the third entry.
oxu::GMSDataSet* GMStoOXU::find_dataset_by_id(int n, double key) const {
  if (n < 0) return nullptr;
  for (const auto& d : datasets)
    if (std::fabs(key - d->key()) < 1e-6 && n-- == 0) return d.get();
  return nullptr;
}

// The first match wins, which matters when the HDF5 reader repeats the last id: ids 0, 3, 4 are
// stored as 3, 4, 4, so id 4 gives position 1 and its name, not the unnamed repeat. An unknown id
// leaves -1 and an empty name.
void GMStoOXU::lookup_material(int id, int& position, String& name) const {
  position = -1;
  name = "";
  for (int i = 0; i < material_ids.size; ++i) {
    if (material_ids.data[i] == id) {
      position = i;
      name = i < material_names.size ? material_names.data[i] : String("");
      return;
    }
  }
}

std::string GMStoOXU::output_folder(const char* sub) const {
  std::string folder = destination.DiskPath();
  if (use_subfolders && sub && *sub) {
    std::string s = sub;
    // The unsigned char parameter matters: std::tolower is undefined for negative values other
    // than EOF.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    folder += "/" + s;
    ::mkdir(folder.c_str(), 0777);  // an existing folder is no failure
  }
  return folder;
}

// Only the file name is lowered; the folder keeps its case, since it must match what is on disk.
std::string GMStoOXU::output_path(const std::string& folder, const std::string& name) {
  std::string low = name;
  std::transform(low.begin(), low.end(), low.begin(), [](unsigned char c) { return std::tolower(c); });
  return folder + "/" + low;
}

// ---- the C interface ----

namespace {

// No exception leaves the library: a conversion that runs out of memory stops with a message.
template <typename Fn>
GMStoOXU* guarded(GMStoOXU* h, Fn fn) {
  // A null handle is handed back without running anything.
  if (h == nullptr) return h;
  try {
    fn();
  } catch (...) {
    report_error("GMStoOXU : parse_header - Out of memory, conversion stopped\n");
  }
  return h;
}

}  // namespace

extern "C" {

GMStoOXU* GMStoOXU_new() {
  try {
    // Construction may throw, and C callers cannot catch, so failure comes back as null.
    return new GMStoOXU();
  } catch (...) {
    return nullptr;
  }
}

void GMStoOXU_delete(GMStoOXU* h) { delete h; }

GMStoOXU* GMStoOXU_Set_Project(GMStoOXU* h, const char* path) {
  return guarded(h, [&] { h->project_file.SetFile(path); });
}

GMStoOXU* GMStoOXU_Set_Destination(GMStoOXU* h, const char* path) {
  return guarded(h, [&] { h->set_destination(path); });
}

GMStoOXU* GMStoOXU_Compress(GMStoOXU* h, int compress) {
  if (h) h->compress = compress != 0;
  return h;
}

GMStoOXU* GMStoOXU_Object_Types(GMStoOXU* h, int modflow, int mt3d, int femwater, int image, int scat3d,
                                int scat2d, int grid2d, int tin, int borehole) {
  if (h) {
    h->do_modflow = modflow != 0;
    h->do_mt3d = mt3d != 0;
    h->do_femwater = femwater != 0;
    h->do_image = image != 0;
    h->do_scat3d = scat3d != 0;
    h->do_scat2d = scat2d != 0;
    h->do_grid2d = grid2d != 0;
    h->do_tin = tin != 0;
    h->do_borehole = borehole != 0;
  }
  return h;
}

GMStoOXU* GMStoOXU_Extents(GMStoOXU* h, int crop, double xmin, double ymin, double xmax, double ymax) {
  if (h) {
    // The bounds are stored even with cropping off, when inside_extents ignores them.
    h->crop = crop != 0;
    h->xmin = xmin;
    h->ymin = ymin;
    h->xmax = xmax;
    h->ymax = ymax;
  }
  return h;
}

GMStoOXU* GMStoOXU_Use_Subfolders(GMStoOXU* h, int use) {
  if (h) h->use_subfolders = use != 0;
  return h;
}

// The handle returns whether or not the run succeeded, so the outcome has to be read with
// GMStoOXU_Last_Status.
GMStoOXU* GMStoOXU_parse_project(GMStoOXU* h) {
  guarded(h, [&] { h->parse_header(); });
  // A conversion stopped by an exception did not succeed.
  if (h != nullptr && h->last_status == GMSTOOXU_RUNNING) h->last_status = GMSTOOXU_FAILED;
  return h;
}

int GMStoOXU_Last_Status(const GMStoOXU* h) { return h != nullptr ? h->last_status : GMSTOOXU_NOT_RUN; }

}  // extern "C"
