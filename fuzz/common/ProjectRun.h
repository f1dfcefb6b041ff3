// The project converter run of the fuzz targets: the bundle's first file is a GMS text (or HDF5)
// project, converted with every object type into a folder beside it. The road byte's high bits
// choose compression, subfolders and cropping.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "fuzz/common/Bundle.h"
#include "project/GMStoOXU.h"

namespace fuzzbundle {

inline void ConvertProject(const Scratch& scratch, const Files& files, unsigned char road) {
  const std::string out = scratch / "out.dir";
  ::mkdir(out.c_str(), 0700);
  GMStoOXU* h = GMStoOXU_new();
  GMStoOXU_Set_Project(h, (scratch / files.front().first).c_str());
  GMStoOXU_Set_Destination(h, out.c_str());
  GMStoOXU_Compress(h, (road & 0x80) != 0);
  GMStoOXU_Use_Subfolders(h, (road & 0x40) != 0);
  GMStoOXU_Extents(h, (road & 0x20) != 0, -50.0, -50.0, 150.0, 150.0);
  GMStoOXU_parse_project(h);
  GMStoOXU_delete(h);
}

}  // namespace fuzzbundle
