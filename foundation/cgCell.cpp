/*
 * Builds mesh cells on a memory pool and keeps them in growing sets. A cell translates its kind
 * into an internal code, which selects its face tables and its node, face and dimension counts,
 * and then draws its arrays from the pool. Cells point into pool memory without releasing it,
 * while a set deletes the cell objects it holds. The set's capacity, count and array size must be
 * kept in step by each method that changes them.
 */
#include "foundation/cgCell.h"

#include <climits>
#include <cstring>
#include <utility>

#include "foundation/MemoryAllocator.h"

// Each row lists the positions of a face's nodes within the cell's connectivity, filled up with -1
// to four; the perFace table gives how many count.
const int cgCell::cgExpPoint_faceConnect[1][4] = {{0, -1, -1, -1}};
const int cgCell::cgExpPoint_perFace[1] = {1};
const int cgCell::cgExpLine_faceConnect[1][4] = {{0, 1, -1, -1}};
const int cgCell::cgExpLine_perFace[1] = {2};
const int cgCell::cgTri_faceConnect[1][4] = {{0, 1, 2, -1}};
const int cgCell::cgTri_perFace[1] = {3};
const int cgCell::cgQuad_faceConnect[1][4] = {{0, 1, 2, 3}};
const int cgCell::cgQuad_perFace[1] = {4};
const int cgCell::cgTet_faceConnect[4][4] = {{1, 2, 0, -1}, {2, 3, 0, -1}, {3, 1, 0, -1}, {1, 3, 2, -1}};
const int cgCell::cgTet_perFace[4] = {3, 3, 3, 3};
const int cgCell::cgPrism_faceConnect[5][4] = {{5, 4, 3, -1}, {0, 1, 2, -1}, {1, 4, 5, 2}, {1, 0, 3, 4}, {0, 2, 5, 3}};
const int cgCell::cgPrism_perFace[5] = {3, 3, 4, 4, 4};
const int cgCell::cgPyr_faceConnect[5][4] = {{0, 1, 2, -1}, {0, 2, 3, -1}, {0, 3, 4, -1}, {4, 1, 0, -1}, {1, 4, 3, 2}};
const int cgCell::cgPyr_perFace[5] = {3, 3, 3, 3, 4};
const int cgCell::cgHex_faceConnect[6][4] = {{0, 1, 2, 3}, {1, 5, 6, 2}, {3, 2, 6, 7},
                                             {0, 3, 7, 4}, {0, 4, 5, 1}, {4, 7, 6, 5}};
const int cgCell::cgHex_perFace[6] = {4, 4, 4, 4, 4, 4};

namespace {

struct Kind {
  int nodes, faces, dim;
};

// By internal code 0 to 9.
const Kind kKinds[10] = {{0, 0, 0}, {1, 1, 0}, {2, 1, 1}, {2, 1, 1}, {3, 1, 2},
                         {4, 1, 2}, {4, 4, 3}, {8, 6, 3}, {6, 5, 3}, {5, 5, 3}};

// An unknown code falls back to entry 0, with no nodes, faces or dimensions.
const Kind& kind_of(int code) { return kKinds[code >= 0 && code <= 9 ? code : 0]; }

// n pieces of `size` bytes from the pool, or null.
void* take(MemoryAllocator* pool, int n, std::size_t size) {
  // The product is formed in long long and checked before it is narrowed to the int that Allocate
  // receives.
  if (pool == nullptr || n <= 0 || static_cast<long long>(n) * static_cast<long long>(size) > INT_MAX) return nullptr;
  return pool->Allocate(static_cast<int>(n * size));
}

}  // namespace

cgCell::cgCell(MemoryAllocator* pool, CellType kind, int n, const float* values) {
  initialize(kind, n, values, pool);
}

cgCell::~cgCell() { cleanCell(); }

cgCell& cgCell::operator=(const cgCell& other) = default;

// The order matters: the pool must be set before anything is allocated, and type before
// nodesPerCell sizes the connectivity. Kinds and codes differ in numbering: kind 6, a prism,
// becomes code 8, and kind 8, a hexahedron, code 7. An unknown kind has no nodes, so its
// connectivity is null.
void cgCell::initialize(CellType kind, int n, const float* values, MemoryAllocator* pool) {
  alloc = pool;
  m_data = allocateMemory(n, values);
  // A failed or empty allocation leaves a count of 0, so ndata does not promise values that are
  // not there.
  ndata = m_data != nullptr ? n : 0;
  switch (kind) {
    case 1: type = 1, faceConnect = cgExpPoint_faceConnect, perFace = cgExpPoint_perFace; break;
    case 2: type = 2, faceConnect = cgExpLine_faceConnect, perFace = cgExpLine_perFace; break;
    case 3: type = 4, faceConnect = cgTri_faceConnect, perFace = cgTri_perFace; break;
    case 4: type = 5, faceConnect = cgQuad_faceConnect, perFace = cgQuad_perFace; break;
    case 5: type = 6, faceConnect = cgTet_faceConnect, perFace = cgTet_perFace; break;
    case 6: type = 8, faceConnect = cgPrism_faceConnect, perFace = cgPrism_perFace; break;
    case 7: type = 9, faceConnect = cgPyr_faceConnect, perFace = cgPyr_perFace; break;
    case 8: type = 7, faceConnect = cgHex_faceConnect, perFace = cgHex_perFace; break;
    default: type = 0, faceConnect = nullptr, perFace = nullptr; break;
  }
  connectivity = allocateConnect(nodesPerCell());
}

float* cgCell::allocateMemory(int n, const float* values) {
  float* block = static_cast<float*>(take(alloc, n, sizeof(float)));
  if (block != nullptr && values != nullptr) std::memcpy(block, values, sizeof(float) * static_cast<std::size_t>(n));
  return block;
}

int* cgCell::allocateConnect(int n) { return static_cast<int*>(take(alloc, n, sizeof(int))); }

// Only drops the pointers. cgField deletes its pool before its sets delete their cells, so the
// destructor must not follow them.
void cgCell::cleanCell() {
  connectivity = nullptr;
  m_data = nullptr;
}

int cgCell::nodesPerCell() const { return kind_of(type).nodes; }
int cgCell::facesPerCell() const { return kind_of(type).faces; }
int cgCell::ndim() const { return kind_of(type).dim; }

int cgCell::getNumNodesInFace(int face) const {
  if (perFace == nullptr || face < 0 || face >= facesPerCell()) return 0;
  return perFace[face];
}

const int* cgCell::getFaceConnectOrder(int face) const {
  if (faceConnect == nullptr || face < 0 || face >= facesPerCell()) return nullptr;
  return faceConnect[face];
}

// Takes a new block each time; the former one stays in the pool, so repeated calls use up pool
// memory.
void cgCell::setNData(int n) {
  m_data = allocateMemory(n, nullptr);
  ndata = m_data != nullptr ? n : 0;
}

cgCellVec::cgCellVec() : cells(0, nullptr) {}

cgCellVec::cgCellVec(const cgCellVec&) : cgCellVec() {}

cgCellVec::cgCellVec(cgCellVec&& other) noexcept : cgCellVec() { *this = std::move(other); }

cgCellVec cgCellVec::operator=(const cgCellVec& other) {
  if (this != &other) deleteCells();
  return cgCellVec();
}

// This set's own cells are deleted first, so the swaps leave the other set empty but usable. The
// id and name are copied, and the other set keeps its own.
cgCellVec& cgCellVec::operator=(cgCellVec&& other) noexcept {
  if (this == &other) return *this;
  deleteCells();
  std::swap(cells.data, other.cells.data);
  std::swap(cells.size, other.cells.size);
  std::swap(capacity, other.capacity);
  std::swap(growSize, other.growSize);
  std::swap(count, other.count);
  id = other.id;
  std::memcpy(name, other.name, sizeof name);
  return *this;
}

cgCellVec::~cgCellVec() { deleteCells(); }

// Adds growSize on top of n: from an empty set, 50 with the default 100 gives a capacity of 150.
// If the array cannot grow, capacity stays as it was.
void cgCellVec::GrowToSize(int n) {
  if (capacity >= n) return;
  const long long wanted = static_cast<long long>(n) + growSize;
  if (wanted > INT_MAX || !cells.resize(static_cast<int>(wanted), nullptr)) return;
  capacity = static_cast<int>(wanted);
}

void cgCellVec::reserve_for(long long n) {
  if (n <= capacity) return;
  const long long step = growSize > 0 ? growSize : 1;
  // Grows in whole steps from the present capacity: at 100 with step 100, a need for 101 gives
  // 200.
  long long wanted = capacity + (n - capacity + step - 1) / step * step;
  if (wanted < cells.size) wanted = cells.size;  // slots reached through at() stay
  if (wanted > INT_MAX || !cells.resize(static_cast<int>(wanted), nullptr)) return;
  capacity = static_cast<int>(wanted);
}

void cgCellVec::append(cgCell* cell) {
  reserve_for(static_cast<long long>(count) + 1);
  // Still no room means that growing failed; the cell is not stored and the set does not own it.
  if (capacity <= count) return;
  cells.data[count++] = cell;
}

void cgCellVec::prepend(cgCell* cell) {
  reserve_for(static_cast<long long>(count) + 1);
  if (capacity <= count) return;
  // Runs from the back so that each pointer is moved before its slot is overwritten.
  for (int i = count; i > 0; --i) cells.data[i] = cells.data[i - 1];
  cells.data[0] = cell;
  ++count;
}

// The set deletes the cell, so it must come from new and belong to no other set. The whole array
// is shifted, not just the counted part, and size, count and capacity all drop by one to stay in
// step.
void cgCellVec::RemoveCell(int index) {
  if (index < 0 || index >= count) return;
  delete cells.data[index];
  for (int i = index; i + 1 < cells.size; ++i) cells.data[i] = cells.data[i + 1];
  cells.resize(cells.size - 1, nullptr);
  --count;
  --capacity;
}

// Resets count and capacity along with the array, so the set can be filled again; growSize is
// kept.
void cgCellVec::deleteCells() {
  for (int i = 0; i < count && i < cells.size; ++i) delete cells.data[i];
  cells.resize(0, nullptr);
  count = 0;
  capacity = 0;
}
