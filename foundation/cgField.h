// cgField: an unstructured mesh in memory: nodes with their data values, any number of cell
// sets, and descriptions of the node and cell data. Cell connectivity and cell data come from
// the field's own memory pool and go with it. RemoveDuplicateNodes merges nodes that coincide
// within tolerances and renumbers the cells.
#pragma once

#include <vector>

#include "foundation/Sk1DArray.h"
#include "foundation/cgCell.h"
#include "foundation/cgPointList.h"

class MemoryAllocator;

// A description of node or cell data, copied by value.
struct cgDataDef {
  int dataType = 4;
  int id = 0;
  char label[1024] = {};
  char units[1024] = {};
  int veclen = 1;
  int nullFlag = 0;
  float nullValue = 0.0f;
};

class cgField {
 public:
  cgField();
  ~cgField();
  cgField(const cgField&) = delete;
  cgField& operator=(const cgField&) = delete;

  // A new cell on the field's pool; the caller adds it to a set, which then owns it.
  cgCell* createCell(CellType kind, int n, const float* values);
  void AddPoint(const cgPoint& p) { nodes.append(p); }
  int nnodes() const { return nodes.size(); }
  // n cell sets; the sets already there keep their cells.
  void SetNumCellSets(int n);
  // Appends the cell to the set, adding sets up to it as needed. A negative set number prints
  // "[set] index out of bounds." and the cell goes to the array's fill set.
  void AddCell(int set, cgCell* cell);
  void SetNumNodeData(int n);
  void SetNumCellData(int n);

  // Merges nodes whose coordinates lie within dx, dy, dz of a group's representative (in x, y,
  // z order); the nodes lose their data values. A field without nodes stays as it is.
  void RemoveDuplicateNodes(double dx, double dy, double dz);
  // The same, also comparing the first m data values (m those of node 0) each within tol[i];
  // the merged nodes keep their values. Progress and work lists go to standard output. With
  // tol null it is the first form.
  void RemoveDuplicateNodes(double dx, double dy, double dz, double* tol);

  int numCellSets = 0;
  char name[1024] = {};
  int numNodeData = 0;
  std::vector<cgDataDef> nodeDataDefs;
  int numCellData = 0;
  std::vector<cgDataDef> cellDataDefs;
  cgPointList nodes;
  Sk1DArray<cgCellVec> cellSets;
  MemoryAllocator* alloc;

 private:
  // Every connectivity entry c becomes map(c); an entry outside 0..n-1 becomes 0 (a negative
  // one is reported as an index out of bounds).
  template <typename Map>
  void Renumber(int n, Map map);
};

// A cell on the field made from an internal code (1 point, 2 and 3 line, 4 triangle,
// 5 quadrilateral, 6 tetrahedron, 7 hexahedron, 8 prism, 9 pyramid); null for any other code.
// The cell is not added to any set.
cgCell* CreateCellFromType(cgField& field, int code, int n, const float* values);
