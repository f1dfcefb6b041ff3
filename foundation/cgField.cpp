#include "foundation/cgField.h"

#include <climits>
#include <cstdio>

#include "foundation/MemoryAllocator.h"

cgField::cgField() : alloc(new MemoryAllocator(0)) {}

cgField::~cgField() {
  // The pool goes first, with all connectivity and cell data; the cells never touch it again.
  delete alloc;
  alloc = nullptr;
}

cgCell* cgField::createCell(CellType kind, int n, const float* values) { return new cgCell(alloc, kind, n, values); }

void cgField::SetNumCellSets(int n) {
  if (n < 0) n = 0;
  if (cellSets.resize(n, cgCellVec())) numCellSets = n;
}

void cgField::AddCell(int set, cgCell* cell) {
  if (set > numCellSets - 1 && set < INT_MAX && cellSets.resize(set + 1, cgCellVec())) numCellSets = set + 1;
  cellSets[set].append(cell);
}

void cgField::SetNumNodeData(int n) {
  while (static_cast<int>(nodeDataDefs.size()) < n) nodeDataDefs.emplace_back();
  numNodeData = n;
}

void cgField::SetNumCellData(int n) {
  while (static_cast<int>(cellDataDefs.size()) < n) cellDataDefs.emplace_back();
  numCellData = n;
}

cgCell* CreateCellFromType(cgField& field, int code, int n, const float* values) {
  // Internal code to the kind it is made from.
  static const CellType kinds[10] = {0, 1, 2, 2, 3, 4, 5, 8, 6, 7};
  if (code < 1 || code > 9) return nullptr;
  return field.createCell(kinds[code], n, values);
}
