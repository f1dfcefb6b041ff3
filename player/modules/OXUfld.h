// OXUfld: a snapshot of a kit field (nodes, coordinates and their extent, node data, cell sets
// with connectivity and cell data) copied out of the field calls when it is made. The first
// failure stops the load and is kept as text; what was read before it stays.
#pragma once

#include <string>
#include <vector>

#include "foundation/Sk4X4Matrix.h"
#include "kit/kernel/om.h"

// One node-data or cell-data component.
struct OXUfldData {
  char* values = nullptr;  // kit array
  int size = 0;            // elements in values
  char* minimum = nullptr;  // kit arrays: one element of the type, or veclen floats
  char* maximum = nullptr;
  int type = 4;
  int id = 0;
  char label[1024] = {};
  char units[1024] = {};
  int veclen = 1;
  std::string error;
  int count = 0;  // nodes or cells
  int null_flag = 0;
  double null_value = 0.0;

  OXUfldData() = default;
  OXUfldData(const OXUfldData&) = delete;
  OXUfldData& operator=(const OXUfldData&) = delete;
  ~OXUfldData();

  // Value i for a scalar, the length of vector i otherwise; 0.0 for an index out of range or an
  // unknown type.
  double get_value(int i) const;
  void release();
};

struct OXUfldCoords {
  std::string error;
  OMobj_id field = OMnull_obj;
  float* coordinates = nullptr;  // kit array, nnodes x nspace
  int nnodes = 0;
  int nspace = 0;
  double extents[6] = {1e10, -1e10, 1e10, -1e10, 1e10, -1e10};  // min x, max x, min y, ...
  Sk4X4Matrix transform;
  std::string units = "ft";

  OXUfldCoords() = default;
  OXUfldCoords(const OXUfldCoords&) = delete;
  OXUfldCoords& operator=(const OXUfldCoords&) = delete;
  ~OXUfldCoords();
  bool load(OMobj_id field, int nnodes, int nspace);
};

struct OXUfldCellSet {
  OMobj_id cell_set = OMnull_obj;
  bool read = false;
  bool loaded = false;
  std::string error;
  int ncells = 0;
  int ndim = 0;
  int cell_type = 0;
  std::string cell_type_name;
  char user_name[512] = {};
  int* connectivity = nullptr;  // kit array
  int cell_data_count = 0;
  std::vector<OXUfldData> cell_data;

  OXUfldCellSet() = default;
  OXUfldCellSet(const OXUfldCellSet&) = delete;
  OXUfldCellSet& operator=(const OXUfldCellSet&) = delete;
  ~OXUfldCellSet();
  bool load(OMobj_id set);
};

class OXUfld {
 public:
  explicit OXUfld(OMobj_id field);
  OXUfld(const OXUfld&) = delete;
  OXUfld& operator=(const OXUfld&) = delete;

  OMobj_id field;
  bool read = false;
  bool loaded = false;
  std::string error;
  int nspace = 0;
  int nnodes = 0;
  OXUfldCoords coordinates;
  int node_data_count = 0;
  std::vector<OXUfldData> node_data;
  int cell_set_count = 0;
  std::vector<OXUfldCellSet> cell_sets;

 private:
  bool load();
};

// The name of a cell type ("Point", "Line", "Tri", "Quad", "Tet", "Hex", "Prism", "Pyr"); empty
// for any other number.
const char* OXUcell_type_name(int type);
