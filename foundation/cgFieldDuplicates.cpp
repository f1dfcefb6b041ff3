// Duplicate-node removal of cgField: one sort and one scan instead of comparing all pairs. A
// point is compared with its group's representative only, so the grouping depends on the
// sorted order.
#include <cstdio>
#include <vector>

#include "foundation/cgField.h"

namespace {

void dump(const char* heading, cgPointList& work) {
  std::printf("%s", heading);
  for (int i = 0; i < work.size(); ++i) work[i].PrintPoint();
}

}  // namespace

template <typename Map>
void cgField::Renumber(int n, Map map) {
  for (int s = 0; s < cellSets.size; ++s) {
    cgCellVec& set = cellSets.data[s];
    for (int c = 0; c < set.size(); ++c) {
      cgCell* cell = set[c];
      if (cell == nullptr || cell->connect() == nullptr) continue;
      int* connect = cell->connect();
      for (int k = 0; k < cell->nodesPerCell(); ++k) {
        const int node = connect[k];
        if (node < 0) std::printf("[%d] index out of bounds.\n", node);
        connect[k] = node >= 0 && node < n ? map(node) : 0;
      }
    }
  }
}

void cgField::RemoveDuplicateNodes(double dx, double dy, double dz) {
  const int n = nodes.size();
  if (n < 1) return;
  // Each node's coordinates with its input index, sorted by x, then y, then z.
  cgPointList work;
  work.resize(n);
  for (int i = 0; i < n; ++i) {
    const double index = i;
    work.append(cgPoint(nodes[i].x(), nodes[i].y(), nodes[i].z(), 1, &index));
  }
  work.do_sort(cgPointList::Compare);

  // Groups: a point joins the current representative's group when its coordinates lie within
  // the tolerances (the index, with a tolerance of 1e12, never decides).
  double indexTolerance = 1e12;
  std::vector<int> group(static_cast<std::size_t>(n));
  int groups = 0, representative = 0;
  for (int i = 0; i < n; ++i) {
    if (i == 0 || work[i].ptCompareWithData(work[representative], 0, 0, dx, dy, dz, &indexTolerance) != 0) {
      representative = i;
      ++groups;
    }
    group[static_cast<std::size_t>(work[i][0])] = groups - 1;
  }

  // Node g takes the coordinates of the member of group g with the highest input index.
  std::vector<cgPoint> merged(static_cast<std::size_t>(groups));
  for (int i = 0; i < n; ++i)
    merged[static_cast<std::size_t>(group[static_cast<std::size_t>(i)])].SetPoint(nodes[i].x(), nodes[i].y(),
                                                                                   nodes[i].z(), 0, nullptr);
  nodes.clear();
  for (const cgPoint& p : merged) nodes.append(p);
  Renumber(n, [&](int node) { return group[static_cast<std::size_t>(node)]; });
}

void cgField::RemoveDuplicateNodes(double dx, double dy, double dz, double* tol) {
  if (tol == nullptr) {
    RemoveDuplicateNodes(dx, dy, dz);
    return;
  }
  const int n = nodes.size();
  if (n < 1) return;
  const int m = nodes[0].num_data();
  // Working tolerances: the values', then the input index (exact while sorting), the group value
  // and the mark (never deciding).
  std::vector<double> w(tol, tol + m);
  w.insert(w.end(), {0.0, 1e9, 1e9});

  // Each node with its first m values (0.0 for a value it lacks), its input index, the group
  // value and the mark.
  cgPointList work;
  work.resize(n);
  std::vector<double> values(static_cast<std::size_t>(m) + 3);
  for (int i = 0; i < n; ++i) {
    const cgPoint& node = nodes[i];
    for (int v = 0; v < m; ++v) values[static_cast<std::size_t>(v)] = node[v];
    values[static_cast<std::size_t>(m)] = i;
    values[static_cast<std::size_t>(m) + 1] = i;
    values[static_cast<std::size_t>(m) + 2] = 1.0;
    work.append(cgPoint(node.x(), node.y(), node.z(), m + 3, values.data()));
  }
  work.do_sort_with_data(0, m, dx, dy, dz, w.data());
  dump("\n\nAfter do_sort_with_data\n\n", work);

  // Round 1: the representatives, and for every point the input index of its representative.
  w[static_cast<std::size_t>(m)] = 1e9;
  int matches = 0, representative = 0;
  for (int i = 0; i < n; ++i) {
    if (i == 0 || cgPointList::CompareWithData(&work[i], &work[representative]) != 0) {
      representative = i;
    } else {
      work[i].data()[m + 2] = 0.0;
      ++matches;
    }
    work[i].data()[m + 1] = work[representative][m];
  }
  w[static_cast<std::size_t>(m)] = 0.0;
  dump("\n\nAfter round 1\n\n", work);
  std::printf("Found %d matches! [%d nnodes]\n", matches, n - matches);

  // Groups together, in ascending input index of their representatives, numbered in that order.
  work.do_sort_by_data(m + 1, m + 1);
  dump("\n\nAfter do_sort_with_data 2\n\n", work);
  std::vector<double> number(static_cast<std::size_t>(n));
  int groups = 0;
  for (int i = 0; i < n; ++i) {
    if (i == 0 || work[i][m + 1] != work[i - 1][m + 1]) ++groups;
    number[static_cast<std::size_t>(i)] = groups - 1;
  }
  dump("\n\nAfter change 2\n\n", work);
  for (int i = 0; i < n; ++i) work[i].data()[m + 1] = number[static_cast<std::size_t>(i)];
  dump("\n\nAfter round2\n\n", work);

  // Back into input order.
  work.do_sort_by_data(m, m + 1);
  dump("After do_sort_by_data\n\n", work);
  cgPointList::comp_dtol = nullptr;  // w goes with this call

  Renumber(n, [&](int node) { return static_cast<int>(work[node][m + 1]); });
  nodes.clear();
  for (int i = 0; i < n; ++i) {
    cgPoint& p = work[i];
    if (p[m + 2] != 0.0) nodes.append(cgPoint(p.x(), p.y(), p.z(), m, p.data()));
  }
}
