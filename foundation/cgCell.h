// cgCell: one cell of a field, of eight kinds from a point to a hexahedron, with its node
// indices and cell data drawn from the field's memory pool (a cell never releases them; they go
// with the pool). cgCellVec: a cell set, owning its cells.
#pragma once

#include "foundation/Sk1DArray.h"

class MemoryAllocator;

// The kind a cell is made from: 1 point, 2 line, 3 triangle, 4 quadrilateral, 5 tetrahedron,
// 6 prism, 7 pyramid, 8 hexahedron.
typedef int CellType;

class cgCell {
 public:
  // A cell of the kind on the pool, with n data values copied from values (zeros when null).
  cgCell(MemoryAllocator* pool, CellType kind, int n, const float* values);
  ~cgCell();
  cgCell(const cgCell& other) = default;  // shares the pool arrays
  cgCell& operator=(const cgCell& other);

  // The internal code: 1 point, 2 line, 4 triangle, 5 quadrilateral, 6 tetrahedron,
  // 7 hexahedron, 8 prism, 9 pyramid; 0 for a kind outside 1 to 8.
  int cellType() const { return type; }
  int* connect() { return connectivity; }
  int nodesPerCell() const;
  int facesPerCell() const;
  int ndim() const;
  // Nodes of a face; 0 for a face the cell does not have.
  int getNumNodesInFace(int face) const;
  // The face's row of four node positions (-1 after the last); null for a face the cell does
  // not have.
  const int* getFaceConnectOrder(int face) const;
  int getNData() const { return ndata; }
  float* data() { return m_data; }
  // The cell's data becomes n values, all 0.0 (none when n is not positive).
  void setNData(int n);

 private:
  void initialize(CellType kind, int n, const float* values, MemoryAllocator* pool);
  float* allocateMemory(int n, const float* values);
  int* allocateConnect(int n);
  void cleanCell();

  static const int cgExpPoint_faceConnect[1][4], cgExpPoint_perFace[1];
  static const int cgExpLine_faceConnect[1][4], cgExpLine_perFace[1];
  static const int cgTri_faceConnect[1][4], cgTri_perFace[1];
  static const int cgQuad_faceConnect[1][4], cgQuad_perFace[1];
  static const int cgTet_faceConnect[4][4], cgTet_perFace[4];
  static const int cgPrism_faceConnect[5][4], cgPrism_perFace[5];
  static const int cgPyr_faceConnect[5][4], cgPyr_perFace[5];
  static const int cgHex_faceConnect[6][4], cgHex_perFace[6];

  const int (*faceConnect)[4] = nullptr;
  const int* perFace = nullptr;
  int type = 0;
  int* connectivity = nullptr;
  int ndata = 0;
  float* m_data = nullptr;
  MemoryAllocator* alloc = nullptr;
};

class cgCellVec {
 public:
  cgCellVec();
  // A copy is empty: cells are never shared between sets.
  cgCellVec(const cgCellVec& other);
  // Moving hands the cells over (a growing array of sets keeps them this way).
  cgCellVec(cgCellVec&& other) noexcept;
  // Empties this set (unless it is the other one) and returns an empty set.
  cgCellVec operator=(const cgCellVec& other);
  cgCellVec& operator=(cgCellVec&& other) noexcept;
  ~cgCellVec();

  int size() const { return count; }
  void SetGrowSize(int n) { growSize = n; }
  void GrowToSize(int n);
  void append(cgCell* cell);
  void prepend(cgCell* cell);
  // The cell pointer at i, with the access rules of Sk1DArray.
  cgCell*& at(int i) { return cells[i]; }
  cgCell*& operator[](int i) { return cells[i]; }
  // Releases cell i and closes the gap; nothing for an index outside 0..size-1.
  void RemoveCell(int index);
  void deleteCells();

  int id = 0;
  char name[512] = {};

 private:
  void reserve_for(long long n);

  Sk1DArray<cgCell*> cells;
  int capacity = 0;
  int growSize = 100;
  int count = 0;
};
