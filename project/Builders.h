// The nine builders of the project converter, one per kind of project data; the larger ones
// are declared in headers of their own under project/builders/.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "foundation/SkFile.h"
#include "foundation/String.h"
#include "project/FileBuilder.h"
#include "project/builders/Grid2DBuilder.h"
#include "project/builders/ModflowBuilder.h"

#define OXU_DECLARE_BUILDER(Name)      \
  class Name : public FileBuilder {    \
   public:                             \
    bool Write_File() override;        \
  };

OXU_DECLARE_BUILDER(MT3Dbuilder)
OXU_DECLARE_BUILDER(FEMWbuilder)
OXU_DECLARE_BUILDER(SCAT3Dbuilder)
OXU_DECLARE_BUILDER(SCAT2Dbuilder)
OXU_DECLARE_BUILDER(TINbuilder)

#undef OXU_DECLARE_BUILDER

// The images of a project: pictures copied with their world files, description files read into
// control-point files.
class IMAGEbuilder : public FileBuilder {
 public:
  bool Write_File() override;
  void start_run() {
    converted.clear();
    pictures.clear();
    claims = oxu::builders::NameClaims();
    writes = 0;
  }
  // The pictures and description files (as found on disk) converted in this run: one named
  // again is converted once.
  std::set<std::string> converted;
  // A picture copied in this run: its copy's name in the image folder ("" when it could not be
  // copied; its control-point file takes the copy's title), whether its size could be read, its
  // height, and its control-point rows with the Write_File call that wrote them.
  struct Picture {
    std::string copy;
    bool sized = false;
    int height = 0;
    std::vector<double> points;  // four values a row
    int rowsWrite = -1;
  };
  // By the picture's path on disk: a picture named again is copied once.
  std::map<std::string, Picture> pictures;
  // The names of the copies and control-point files: pictures of one name get names apart.
  oxu::builders::NameClaims claims;
  int writes = 0;  // Write_File calls in this run
};

// One material of a GMS material file: its place among the file's materials, its name (blanks
// and tabs made "_") and the number the file gives it.
struct Material {
  int position = 0;
  String name;
  int number = 0;
};

// One contact of a borehole: its point, and the material of the interval that ends at it (the
// top contact keeps its own).
struct BoreContact {
  double x = 0, y = 0, z = 0, material = 0;
};

struct Bore {
  std::vector<BoreContact> contacts;
  String name;
};

// The boreholes of a project, written as one pre-geology file.
class BOREbuilder : public FileBuilder {
 public:
  bool Write_File() override;
  // Appends the "MN" lines of a material file to `materials`; false when the file cannot be
  // opened or an "MN" line has no number.
  bool Parse_Mat(SkFile file);

  std::vector<Material> materials;
  std::vector<Bore> bores;

 private:
  bool write_hdf5();
  bool write_text();
};
