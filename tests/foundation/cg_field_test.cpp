/*
 * Exercises cells, the sets that hold them, and fields, whose main operation merges nodes that lie
 * close together and renumbers the cells to match. The small tests fix the outcome of single
 * calls, including output printed to stdout, which they capture and compare. The duplicate-removal
 * tests share a path: a builder adds nodes and cells to a field, the removal rewrites both in
 * place, and a reader returns the connectivity. The last test runs a plain reference removal on a
 * second field built from the same mesh and compares the two results as text. Sequences drawn from
 * random engines use fixed seeds.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "foundation/MemoryAllocator.h"
#include "foundation/cgField.h"

namespace {

cgPoint P(double x, double y, double z) { return cgPoint(x, y, z, 0); }

// Returns the face's row as a vector so that rows compare by content rather than by address. A
// null row becomes an empty vector, which is what the table expects for kinds without faces.
std::vector<int> face(const cgCell& c, int f) {
  const int* row = c.getFaceConnectOrder(f);
  if (row == nullptr) return {};
  return std::vector<int>(row, row + c.getNumNodesInFace(f));
}

TEST(cgCell, KindsAndFaceTables) {
  MemoryAllocator pool(0);
  struct Case {
    CellType kind;
    int code, nodes, faces, dim;
    std::vector<int> firstFace, lastFace;
  };
  // The kind passed to the constructor and the code reported by cellType() are different
  // numberings: kind 5 reports 6 and kind 8 reports 7. Kinds 9 and 0 stand for cells with no nodes
  // and no faces, so their last-face lookup asks for face -1 and must also come back empty.
  const Case cases[] = {
      {1, 1, 1, 1, 0, {0}, {0}},
      {2, 2, 2, 1, 1, {0, 1}, {0, 1}},
      {3, 4, 3, 1, 2, {0, 1, 2}, {0, 1, 2}},
      {4, 5, 4, 1, 2, {0, 1, 2, 3}, {0, 1, 2, 3}},
      {5, 6, 4, 4, 3, {1, 2, 0}, {1, 3, 2}},
      {6, 8, 6, 5, 3, {5, 4, 3}, {0, 2, 5, 3}},
      {7, 9, 5, 5, 3, {0, 1, 2}, {1, 4, 3, 2}},
      {8, 7, 8, 6, 3, {0, 1, 2, 3}, {4, 7, 6, 5}},
      {9, 0, 0, 0, 0, {}, {}},
      {0, 0, 0, 0, 0, {}, {}},
  };
  for (const Case& c : cases) {
    cgCell cell(&pool, c.kind, 0, nullptr);
    EXPECT_EQ(cell.cellType(), c.code) << c.kind;
    EXPECT_EQ(cell.nodesPerCell(), c.nodes);
    EXPECT_EQ(cell.facesPerCell(), c.faces);
    EXPECT_EQ(cell.ndim(), c.dim);
    EXPECT_EQ(face(cell, 0), c.firstFace);
    EXPECT_EQ(face(cell, c.faces - 1), c.lastFace);
    EXPECT_EQ(cell.getFaceConnectOrder(c.faces), nullptr);  // past the last face
    EXPECT_EQ(cell.getNumNodesInFace(-1), 0);
    EXPECT_EQ(cell.connect() == nullptr, c.nodes == 0);
    if (c.nodes > 0) {
      EXPECT_EQ(cell.connect()[c.nodes - 1], 0);  // the pool hands out zeros
    }
  }
  // Kind 7 mixes face sizes. Face 4 has four nodes, while face 0 has three and its fourth slot
  // holds -1, so a caller must take the row length from getNumNodesInFace and not read that slot
  // as a node.
  cgCell pyramid(&pool, 7, 0, nullptr);
  EXPECT_EQ(pyramid.getNumNodesInFace(4), 4);
  EXPECT_EQ(pyramid.getFaceConnectOrder(4)[3], 2);
  EXPECT_EQ(pyramid.getNumNodesInFace(0), 3);
  EXPECT_EQ(pyramid.getFaceConnectOrder(0)[3], -1);
}

TEST(cgCell, DataValues) {
  MemoryAllocator pool(0);
  // A null value pointer with a count of 2 still gives two entries, both zero.
  cgCell zeros(&pool, 5, 2, nullptr);
  ASSERT_EQ(zeros.getNData(), 2);
  EXPECT_EQ(zeros.data()[0], 0.0f);
  EXPECT_EQ(zeros.data()[1], 0.0f);
  const float v[] = {1.5f, 2.5f, 3.5f};
  cgCell three(&pool, 8, 3, v);
  EXPECT_EQ(three.data()[2], 3.5f);
  cgCell copy(&pool, 1, 0, nullptr);
  copy = three;
  EXPECT_EQ(copy.data(), three.data());  // a copy shares the pool arrays
  EXPECT_EQ(copy.connect(), three.connect());
  // Growing from three values to four must leave the added entry at zero, and shrinking to zero
  // must make the pointer null, not just the count 0.
  three.setNData(4);
  EXPECT_EQ(three.getNData(), 4);
  EXPECT_EQ(three.data()[3], 0.0f);
  three.setNData(0);
  EXPECT_EQ(three.getNData(), 0);
  EXPECT_EQ(three.data(), nullptr);
  // A negative count is taken as zero even though values are supplied.
  EXPECT_EQ(cgCell(&pool, 2, -3, v).getNData(), 0);
}

TEST(cgCellVec, GrowthRemovalAndCopies) {
  cgField field;
  cgCellVec set;
  std::vector<cgCell*> cells;
  for (int i = 0; i < 3; ++i) cells.push_back(field.createCell(3, 0, nullptr));
  for (cgCell* c : cells) set.append(c);
  cgCell* first = field.createCell(1, 0, nullptr);
  set.prepend(first);
  EXPECT_EQ(set.size(), 4);
  EXPECT_EQ(set[0], first);
  EXPECT_EQ(set[1], cells[0]);
  // Removal closes the gap: after the prepended cell goes, cells[0] is back at index 0, and
  // removing index 0 again leaves cells[1] and cells[2] there in order.
  set.RemoveCell(0);
  EXPECT_EQ(set.size(), 3);
  set.RemoveCell(3);  // past the end: nothing
  EXPECT_EQ(set.size(), 3);
  set.RemoveCell(0);
  EXPECT_EQ(set[0], cells[1]);
  EXPECT_EQ(set[1], cells[2]);

  // Copy construction yields an empty set and leaves the source's two cells alone. Passing a set
  // by value would therefore hand over nothing; code that needs the cells has to use a reference.
  cgCellVec copy(set);
  EXPECT_EQ(copy.size(), 0);
  EXPECT_EQ(set.size(), 2);
  cgCellVec assigned;
  assigned.append(field.createCell(2, 0, nullptr));
  assigned = set;  // empties the target, copies nothing
  EXPECT_EQ(assigned.size(), 0);
  EXPECT_EQ(set.size(), 2);

  testing::internal::CaptureStdout();
  // A negative index returns null and prints one line, so callers must check the pointer. The
  // capture has to start before the call for the text to be seen.
  EXPECT_EQ(set[-1], nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[-1] index out of bounds.\n");

  cgCellVec big;
  // Ten appends with a growth step of 3 make the storage grow repeatedly. GrowToSize(50) then
  // makes room without changing the count, which stays 10.
  big.SetGrowSize(3);
  for (int i = 0; i < 10; ++i) big.append(field.createCell(1, 0, nullptr));
  big.GrowToSize(50);
  EXPECT_EQ(big.size(), 10);
  big.deleteCells();
  EXPECT_EQ(big.size(), 0);
}

TEST(cgField, CellSetsGrowAndKeepTheirCells) {
  cgField field;
  cgCell* c = field.createCell(4, 1, nullptr);
  // Adding to set 2 of a fresh field creates the sets before it as well, so the count becomes 2 +
  // 1 = 3 and the skipped sets are empty.
  field.AddCell(2, c);
  EXPECT_EQ(field.numCellSets, 3);
  EXPECT_EQ(field.cellSets[2].size(), 1);
  EXPECT_EQ(field.cellSets[2][0], c);
  EXPECT_EQ(field.cellSets[0].size(), 0);

  cgField other;
  cgCell* a = other.createCell(5, 0, nullptr);
  cgCell* b = other.createCell(6, 0, nullptr);
  other.AddCell(0, a);
  other.AddCell(1, b);
  // Growing the array of sets must carry the existing cells along, although copying a single set
  // yields an empty one. The same holds when AddCell grows it implicitly: index 7 raises the count
  // from 4 to 8.
  other.SetNumCellSets(4);
  EXPECT_EQ(other.numCellSets, 4);
  EXPECT_EQ(other.cellSets[0][0], a);
  EXPECT_EQ(other.cellSets[1][0], b);
  other.AddCell(7, other.createCell(8, 0, nullptr));
  EXPECT_EQ(other.cellSets[0][0], a);
  EXPECT_EQ(other.numCellSets, 8);
  testing::internal::CaptureStdout();
  other.AddCell(-2, other.createCell(1, 0, nullptr));  // kept by the fill set, released with it
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[-2] index out of bounds.\n");

  // CreateCellFromType numbers its types differently from createCell: type 3 gives the two-node
  // cell that createCell makes as kind 2, and type 7 gives the eight-node cell of kind 8. Numbers
  // without a cell, such as 0 and 10, return null, so the result needs a check before use.
  cgCell* line = CreateCellFromType(other, 3, 0, nullptr);
  EXPECT_EQ(line->cellType(), 2);
  other.AddCell(1, line);
  cgCell* hex = CreateCellFromType(other, 7, 0, nullptr);
  EXPECT_EQ(hex->cellType(), 7);
  EXPECT_EQ(hex->nodesPerCell(), 8);
  EXPECT_EQ(CreateCellFromType(other, 10, 0, nullptr), nullptr);
  EXPECT_EQ(CreateCellFromType(other, 0, 0, nullptr), nullptr);
  other.AddCell(0, hex);
  other.AddCell(0, CreateCellFromType(other, 2, 0, nullptr));

  other.SetNumNodeData(2);
  EXPECT_EQ(other.numNodeData, 2);
  ASSERT_EQ(other.nodeDataDefs.size(), 2u);
  EXPECT_EQ(other.nodeDataDefs[1].dataType, 4);
  EXPECT_EQ(other.nodeDataDefs[1].veclen, 1);
  // Lowering the count keeps the two definitions already made, so the size of nodeDataDefs can
  // exceed the number asked for last.
  other.SetNumNodeData(1);
  EXPECT_EQ(other.nodeDataDefs.size(), 2u);
  other.SetNumCellData(1);
  EXPECT_EQ(other.numCellData, 1);
  other.AddPoint(P(1, 2, 3));
  EXPECT_EQ(other.nnodes(), 1);
}

// A field of the given nodes and one set of triangles.
void build(cgField& f, const std::vector<cgPoint>& nodes, const std::vector<std::vector<int>>& triangles) {
  for (const cgPoint& p : nodes) f.AddPoint(p);
  f.SetNumCellSets(1);
  for (const auto& t : triangles) {
    cgCell* c = f.createCell(3, 0, nullptr);
    // The indices are written unchecked, which lets a test place entries such as -1 or 9 that name
    // no node.
    for (int k = 0; k < 3; ++k) c->connect()[k] = t[static_cast<std::size_t>(k)];
    f.AddCell(0, c);
  }
}

// Reads three entries from a cell of set 0, so the cell index must exist and the cell must have at
// least three nodes.
std::vector<int> corners(cgField& f, int cell) {
  int* c = f.cellSets[0][cell]->connect();
  return {c[0], c[1], c[2]};
}

TEST(cgField, RemoveDuplicateNodesByCoordinates) {
  cgField f;
  const double v = 4.0;
  // Nodes 0 and 2 differ by 0.001 in z, inside the tolerance of 0.01, so they merge and the
  // triangle {0, 1, 2} becomes {0, 1, 0}. Node 1 loses its data value, because removal by
  // coordinates alone keeps no values.
  build(f, {P(0, 0, 0), cgPoint(1, 0, 0, 1, &v), P(0, 0, 0.001)}, {{0, 1, 2}});
  f.RemoveDuplicateNodes(0.01, 0.01, 0.01);
  ASSERT_EQ(f.nnodes(), 2);
  EXPECT_EQ(f.nodes[0], P(0, 0, 0.001));  // the later member's coordinates
  EXPECT_EQ(f.nodes[1], P(1, 0, 0));
  EXPECT_EQ(f.nodes[1].num_data(), 0);
  EXPECT_EQ(corners(f, 0), (std::vector<int>{0, 1, 0}));

  cgField exact;
  // Zero tolerances merge only equal coordinates, so 1e-9 in z keeps two nodes apart. In sorted
  // order input node 1 becomes 0, node 3 becomes 1, and nodes 0 and 2 both become 2; {3, 2, 1}
  // therefore turns into {1, 2, 0}.
  build(exact, {P(2, 0, 0), P(1, 0, 0), P(2, 0, 0), P(1, 0, 1e-9)}, {{0, 1, 2}, {3, 2, 1}});
  exact.RemoveDuplicateNodes(0, 0, 0);
  ASSERT_EQ(exact.nnodes(), 3);  // sorted by x, y, z
  EXPECT_EQ(exact.nodes[0], P(1, 0, 0));
  EXPECT_EQ(exact.nodes[1], P(1, 0, 1e-9));
  EXPECT_EQ(exact.nodes[2], P(2, 0, 0));
  EXPECT_EQ(corners(exact, 0), (std::vector<int>{2, 0, 2}));
  EXPECT_EQ(corners(exact, 1), (std::vector<int>{1, 2, 0}));

  // Connectivity entries that name no node become 0.
  cgField bad;
  // Both -1 and 9 lie outside the two nodes and become 0, but only the negative one prints a
  // message. Entry 0 names the node at x = 5, which sorts behind x = 1 and so becomes 1.
  build(bad, {P(5, 0, 0), P(1, 0, 0)}, {{-1, 9, 0}});
  testing::internal::CaptureStdout();
  bad.RemoveDuplicateNodes(0, 0, 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[-1] index out of bounds.\n");
  EXPECT_EQ(corners(bad, 0), (std::vector<int>{0, 0, 1}));

  cgField empty;
  empty.RemoveDuplicateNodes(1, 1, 1);
  EXPECT_EQ(empty.nnodes(), 0);
}

TEST(cgField, RemoveDuplicateNodesWithValues) {
  // The two nodes coincide and their values differ by 0.2, so the value tolerance alone decides:
  // 0.1 keeps both, 0.5 merges them into one node with the first value, 5.0.
  for (double tolerance : {0.1, 0.5}) {
    cgField f;
    const double a = 5.0, b = 5.2;
    build(f, {cgPoint(0, 0, 0, 1, &a), cgPoint(0, 0, 0, 1, &b)}, {{1, 0, 1}});
    double tol[] = {tolerance};
    testing::internal::CaptureStdout();
    f.RemoveDuplicateNodes(0, 0, 0, tol);
    const std::string out = testing::internal::GetCapturedStdout();
    if (tolerance < 0.2) {
      ASSERT_EQ(f.nnodes(), 2);
      EXPECT_EQ(f.nodes[1][0], 5.2);
      EXPECT_NE(out.find("Found 0 matches! [2 nnodes]\n"), std::string::npos);
      EXPECT_EQ(corners(f, 0), (std::vector<int>{1, 0, 1}));
    } else {
      ASSERT_EQ(f.nnodes(), 1);
      EXPECT_EQ(f.nodes[0], P(0, 0, 0));
      EXPECT_EQ(f.nodes[0][0], 5.0);
      EXPECT_NE(out.find("Found 1 matches! [1 nnodes]\n"), std::string::npos);
      EXPECT_EQ(corners(f, 0), (std::vector<int>{0, 0, 0}));
      // The dumps in their order, each work point in the point format.
      const char* headings[] = {"\n\nAfter do_sort_with_data\n\n", "\n\nAfter round 1\n\n",
                                "\n\nAfter do_sort_with_data 2\n\n", "\n\nAfter change 2\n\n",
                                "\n\nAfter round2\n\n", "After do_sort_by_data\n\n"};
      std::size_t at = 0;
      for (const char* h : headings) {
        // Each search starts where the previous heading was found, so a heading printed too early
        // is missed and the order is checked along with the presence.
        at = out.find(h, at);
        ASSERT_NE(at, std::string::npos) << h;
      }
      EXPECT_NE(out.find("Point: [0.000000,0.000000,0.000000-4] [5.2] [1.0] [0.0] [0.0]\n"), std::string::npos);
    }
  }
  // Merged nodes keep their representatives' input order and values; missing values count as 0
  // and bad entries become 0.
  cgField f;
  const double v1 = 1, v2 = 2, v3 = 3;
  // Nodes 0 and 2 agree in place and value and merge. Node 3 has no value and counts as 0, so it
  // stays apart from node 1, whose value is 1. The survivors 0, 1, 3, 4 become 0 to 3 without
  // sorting by coordinates; {3, 4, 7} turns into {2, 3, 0}, since 7 names no node.
  build(f, {cgPoint(9, 0, 0, 1, &v2), cgPoint(1, 0, 0, 1, &v1), cgPoint(9, 0, 0, 1, &v2), P(1, 0, 0),
            cgPoint(5, 0, 0, 1, &v3)},
        {{0, 1, 2}, {3, 4, 7}});
  double tol[] = {0.0};
  testing::internal::CaptureStdout();
  f.RemoveDuplicateNodes(0, 0, 0, tol);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(f.nnodes(), 4);
  EXPECT_EQ(f.nodes[0], P(9, 0, 0));
  EXPECT_EQ(f.nodes[1], P(1, 0, 0));
  EXPECT_EQ(f.nodes[2], P(1, 0, 0));
  EXPECT_EQ(f.nodes[2][0], 0.0);
  EXPECT_EQ(f.nodes[3], P(5, 0, 0));
  EXPECT_EQ(corners(f, 0), (std::vector<int>{0, 1, 0}));
  EXPECT_EQ(corners(f, 1), (std::vector<int>{2, 3, 0}));
}

TEST(cgField, CornersKeepTheirCoordinatesAfterRemoval) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> grid(0, 9);
  std::uniform_real_distribution<double> jitter(-0.001, 0.001);
  for (bool withValues : {false, true}) {
    cgField f;
    std::vector<cgPoint> nodes;
    for (int i = 0; i < 3000; ++i) {
      const double value = grid(rng) % 2;
      // The x and y values are whole numbers and z strays at most 0.001 from one, so two nodes of
      // the same grid place differ by at most 0.002 and fall within the tolerance of 0.01, while
      // different places are about 1 or more apart.
      nodes.emplace_back(grid(rng), grid(rng), grid(rng) + jitter(rng), 1, &value);
    }
    std::vector<std::vector<int>> triangles;
    std::uniform_int_distribution<int> pick(0, 2999);
    for (int t = 0; t < 2000; ++t) triangles.push_back({pick(rng), pick(rng), pick(rng)});
    build(f, nodes, triangles);
    double tol[] = {0.0};
    testing::internal::CaptureStdout();
    if (withValues)
      f.RemoveDuplicateNodes(0.01, 0.01, 0.01, tol);
    else
      f.RemoveDuplicateNodes(0.01, 0.01, 0.01);
    testing::internal::GetCapturedStdout();
    // The grid has 10 * 10 * 10 = 1000 places. With values each place can hold two distinct nodes,
    // one for 0 and one for 1, hence the limit of 2000.
    EXPECT_LE(f.nnodes(), withValues ? 2000 : 1000);
    EXPECT_GE(f.nnodes(), 500);
    for (int t = 0; t < 2000; ++t) {
      const std::vector<int> c = corners(f, t);
      for (int k = 0; k < 3; ++k) {
        // The input vector still holds the coordinates from before the removal, so each renumbered
        // corner can be compared with the node it named originally.
        const cgPoint& before = nodes[static_cast<std::size_t>(triangles[static_cast<std::size_t>(t)][static_cast<std::size_t>(k)])];
        ASSERT_GE(c[static_cast<std::size_t>(k)], 0);
        ASSERT_LT(c[static_cast<std::size_t>(k)], f.nnodes());
        const cgPoint& after = f.nodes[c[static_cast<std::size_t>(k)]];
        // Within the tolerances of a representative: at most twice them apart.
        EXPECT_EQ(after.x(), before.x());
        EXPECT_EQ(after.y(), before.y());
        EXPECT_LE(std::abs(after.z() - before.z()), 0.02);
        if (withValues) {
          EXPECT_EQ(after[0], before[0]);
        }
      }
    }
  }
}


// A plain removal by coordinates (the points with their input index sorted by the point list,
// then one scan against the representative): the reference that the library's removal is
// checked against.
void reference_removal(cgField& f, double dx, double dy, double dz) {
  const int n = f.nodes.size();
  if (n < 1) return;
  cgPointList work;
  work.resize(n);
  for (int i = 0; i < n; ++i) {
    const double index = i;
    // The input index travels as the point's data value, because the sort moves the points and the
    // scan must still know which node each one was.
    work.append(cgPoint(f.nodes[i].x(), f.nodes[i].y(), f.nodes[i].z(), 1, &index));
  }
  work.do_sort(cgPointList::Compare);
  // The comparison also looks at the data value, which here is the index. A tolerance far above
  // any index keeps it from separating points.
  double indexTolerance = 1e12;
  std::vector<int> group(static_cast<std::size_t>(n));
  int groups = 0, representative = 0;
  for (int i = 0; i < n; ++i) {
    // The comparison is with the group's first point, not the previous one, so a chain cannot
    // drift: with tolerance 0.5, x = 0, 0.4, 0.8 gives a group of 0 and 0.4, and 0.8 opens the
    // next.
    if (i == 0 || work[i].ptCompareWithData(work[representative], 0, 0, dx, dy, dz, &indexTolerance) != 0) {
      representative = i;
      ++groups;
    }
    group[static_cast<std::size_t>(work[i][0])] = groups - 1;
  }
  std::vector<cgPoint> merged(static_cast<std::size_t>(groups));
  // Members are written in input order, each overwriting the one before, so a group ends up with
  // the coordinates of its last member in the input and not those of the sorted representative.
  for (int i = 0; i < n; ++i)
    merged[static_cast<std::size_t>(group[static_cast<std::size_t>(i)])].SetPoint(f.nodes[i].x(), f.nodes[i].y(),
                                                                                   f.nodes[i].z(), 0, nullptr);
  f.nodes.clear();
  for (const cgPoint& p : merged) f.nodes.append(p);
  for (int s = 0; s < f.cellSets.size; ++s)
    for (int c = 0; c < f.cellSets.data[s].size(); ++c) {
      cgCell* cell = f.cellSets.data[s][c];
      for (int k = 0; k < cell->nodesPerCell(); ++k) {
        const int node = cell->connect()[k];
        // The bound n is the node count taken before the list was rebuilt, since the old entries
        // refer to the old numbering.
        cell->connect()[k] = node >= 0 && node < n ? group[static_cast<std::size_t>(node)] : 0;
      }
    }
}

// A field of the given nodes and cells of any size, in one set.
void build_cells(cgField& f, const std::vector<cgPoint>& nodes, const std::vector<std::vector<int>>& cells) {
  for (const cgPoint& p : nodes) f.AddPoint(p);
  f.SetNumCellSets(1);
  for (const auto& c : cells) {
    // Eight indices make a cell of kind 8 and any other length a triangle, so a list must have
    // eight or three entries to match the space in connect().
    cgCell* cell = f.createCell(c.size() == 8 ? 8 : 3, 0, nullptr);
    for (std::size_t k = 0; k < c.size(); ++k) cell->connect()[k] = c[k];
    f.AddCell(0, cell);
  }
}

// The nodes (coordinates bit for bit, data counts) and every connectivity entry, as one text.
std::string outcome(cgField& f) {
  std::string s = std::to_string(f.nnodes()) + " nodes:";
  for (int i = 0; i < f.nnodes(); ++i) {
    const cgPoint& p = f.nodes[i];
    char buf[128];
    // The %a format writes a double exactly in hexadecimal, so a difference in the last bit shows.
    // As text, NaN coordinates can also match, which they would not under ==.
    std::snprintf(buf, sizeof buf, " (%a %a %a %d)", p.x(), p.y(), p.z(), p.num_data());
    s += buf;
    if (std::signbit(p.x()) || std::signbit(p.y()) || std::signbit(p.z())) s += "-";
  }
  s += "\ncells:";
  for (int c = 0; c < f.cellSets[0].size(); ++c)
    for (int k = 0; k < f.cellSets[0][c]->nodesPerCell(); ++k) s += " " + std::to_string(f.cellSets[0][c]->connect()[k]);
  return s;
}

// The removal gives what the reference gives, node for node and entry for entry, on meshes whose
// order is easy to get wrong: unshared corners of hexahedra (eight copies of most points), points
// exactly on the tolerance's edge (chains of them, negative ones, -0), coincident points of
// different cells in shuffled order, coordinates of every size (too wide for one packed key), an
// infinite and a NaN coordinate, and a mesh without nodes.
TEST(cgField, RemoveDuplicateNodesAsTheReference) {
  struct Mesh {
    const char* name;
    std::vector<cgPoint> nodes;
    std::vector<std::vector<int>> cells;
    double tolerance;
  };
  std::vector<Mesh> meshes;
  {
    // The 5 * 4 * 3 = 60 cells each add eight nodes of their own, 480 in all, on only 6 * 5 * 4 =
    // 120 distinct places.
    Mesh m{"unshared hexahedron corners", {}, {}, 1e-6};
    for (int a = 0; a < 5; ++a)
      for (int b = 0; b < 4; ++b)
        for (int c = 0; c < 3; ++c) {
          std::vector<int> cell;
          for (int corner = 0; corner < 8; ++corner) {
            cell.push_back(static_cast<int>(m.nodes.size()));
            // The bits of corner choose the offsets: corner 5 is binary 101, giving a + 1, b and
            // 0.5 * (c + 1).
            m.nodes.push_back(P(a + (corner & 1), b + (corner >> 1 & 1), 0.5 * (c + (corner >> 2 & 1))));
          }
          m.cells.push_back(cell);
        }
    meshes.push_back(m);
  }
  for (const bool negative : {false, true}) {
    Mesh m{negative ? "points on the tolerance's edge, some negative" : "points on the tolerance's edge", {}, {}, 0.25};
    // Multiples of 0.25 are exact in binary, so neighbouring values differ by precisely the
    // tolerance with no rounding to blur the edge. The list holds both 0.0 and -0.0, which compare
    // equal but have different bits.
    const double xs[] = {0.0, 0.25, 0.5, 0.75, negative ? -0.25 : 1.25, -0.0, 1.0, 0.5, 0.25};
    for (double x : xs)
      for (double y : {0.0, 0.25, 0.5})
        m.nodes.push_back(P(x, y, x == 0.5 ? 0.25 : negative ? -0.25 : 0.5));
    for (int i = 0; i + 2 < static_cast<int>(m.nodes.size()); i += 2) m.cells.push_back({i, i + 1, i + 2});
    meshes.push_back(m);
  }
  {
    // The same corners moved by less than the tolerance, some of them by the tolerance itself.
    Mesh m = meshes.front();
    m.name = "unshared hexahedron corners within the tolerance";
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> jitter(-4e-7, 4e-7);
    for (std::size_t i = 0; i < m.nodes.size(); i += 3) {
      const cgPoint& p = m.nodes[i];
      m.nodes[i] = P(p.x() + (i % 9 == 0 ? 1e-6 : jitter(rng)), p.y(), p.z() - (i % 7 == 0 ? 1e-6 : 0.0));
    }
    meshes.push_back(m);
  }
  {
    Mesh m{"coincident points of different cells", {}, {}, 0.0};
    std::mt19937 rng(8);
    std::vector<cgPoint> corners;
    // The remainders by 5, 3 and 7 together repeat only after 105 steps, so the 40 points are
    // distinct. With zero tolerance, y values as small as 1e-300 must still count as different
    // from 0.
    for (int i = 0; i < 40; ++i) corners.push_back(P(i % 5 - 2.0, i % 3 * 1e-300, (i % 7) * -0.125));
    std::vector<int> order;
    for (int copy = 0; copy < 4; ++copy)
      for (int i = 0; i < 40; ++i) order.push_back(i);
    std::shuffle(order.begin(), order.end(), rng);
    for (int i : order) m.nodes.push_back(corners[static_cast<std::size_t>(i)]);
    for (int i = 0; i + 2 < static_cast<int>(m.nodes.size()); i += 3) m.cells.push_back({i, i + 2, i + 1});
    meshes.push_back(m);
  }
  {
    Mesh m{"coordinates of every size", {}, {}, 1e-3};
    std::mt19937_64 rng(11);
    std::uniform_int_distribution<int> power(-300, 300), pick(0, 3);
    for (int i = 0; i < 400; ++i) {
      const double v = std::ldexp(1.0 + (rng() % 1000) / 1000.0, power(rng)) * (rng() % 2 ? -1 : 1);
      // About a quarter of the points repeat an earlier one. The test of i > 0 comes before the
      // modulo, which would otherwise divide by zero while the list is empty.
      m.nodes.push_back(pick(rng) == 0 && i > 0 ? m.nodes[rng() % m.nodes.size()] : P(v, -v, v * 0.5));
    }
    m.nodes.push_back(P(std::numeric_limits<double>::infinity(), 0, 0));
    for (int i = 0; i + 2 < static_cast<int>(m.nodes.size()); ++i) m.cells.push_back({i, i + 1, i + 2});
    meshes.push_back(m);
  }
  {
    Mesh m{"a NaN coordinate", {}, {}, 0.1};
    // NaN compares false with everything, so the grouping depends on how each comparison is
    // phrased. The removal has to reproduce the reference's outcome even here.
    for (int i = 0; i < 60; ++i) m.nodes.push_back(P(i % 4 * 0.05, i % 6 == 1 ? std::nan("") : i % 3, 0));
    for (int i = 0; i + 2 < 60; ++i) m.cells.push_back({i + 2, i, i + 1});
    meshes.push_back(m);
  }
  meshes.push_back(Mesh{"no nodes", {}, {}, 1.0});
  for (const Mesh& m : meshes) {
    // Removal edits a field in place, so each mesh is built twice and the two methods never see
    // each other's changes.
    cgField expected, actual;
    build_cells(expected, m.nodes, m.cells);
    build_cells(actual, m.nodes, m.cells);
    reference_removal(expected, m.tolerance, m.tolerance, m.tolerance);
    actual.RemoveDuplicateNodes(m.tolerance, m.tolerance, m.tolerance);
    EXPECT_EQ(outcome(actual), outcome(expected)) << m.name;
    EXPECT_LE(actual.nnodes(), static_cast<int>(m.nodes.size())) << m.name;
  }
}

}  // namespace
