/*
 * Keeps a jagged table in parallel arrays: a pair count per node and, for each node, one row of
 * indices and one of values. The number of nodes is set first, then each node's size, and only
 * then are pairs written and read. A node's count is above 0 only while both its rows are
 * allocated, so a bounds check against the count also guards the row pointers. Allocations do not
 * throw: a failed one is reported and leaves the table or the node empty.
 */
#include "converters/Results.h"

#include <algorithm>
#include <new>

#include "converters/HostHooks.h"

Results::Results() = default;

Results::Results(const Results& other) { copy_from(other); }

Results& Results::operator=(const Results& other) {
  if (this != &other) {
    // Needed although set_nnodes() cleans up too: copy_from() returns at once for an empty source
    // and would leave the old pairs in place.
    cleanup();
    copy_from(other);
  }
  return *this;
}

Results::~Results() { cleanup(); }

void Results::copy_from(const Results& other) {
  if (other.nnodes <= 0 || other.counts == nullptr) return;
  set_nnodes(other.nnodes);
  // The bound is this table's own nnodes, which stays 0 when set_nnodes() could not allocate, so
  // nothing is copied then.
  for (int n = 0; n < nnodes; ++n) {
    const int count = other.counts[n];
    if (count <= 0 || other.indices[n] == nullptr || other.values[n] == nullptr) continue;
    set_size(n, count);
    if (indices[n] == nullptr) continue;
    std::copy(other.indices[n], other.indices[n] + count, indices[n]);
    std::copy(other.values[n], other.values[n] + count, values[n]);
  }
}

void Results::cleanup() {
  for (int n = 0; n < nnodes; ++n) {
    if (indices != nullptr) delete[] indices[n];
    if (values != nullptr) delete[] values[n];
  }
  delete[] indices;
  delete[] values;
  delete[] counts;
  indices = nullptr;
  values = nullptr;
  counts = nullptr;
  nnodes = 0;
}

void Results::set_nnodes(int n) {
  cleanup();
  if (n <= 0) return;
  // The trailing () zeroes the arrays, so set_size() and cleanup() can delete the rows of a node
  // that never had pairs.
  counts = new (std::nothrow) int[static_cast<std::size_t>(n)]();
  indices = new (std::nothrow) int*[static_cast<std::size_t>(n)]();
  values = new (std::nothrow) double*[static_cast<std::size_t>(n)]();
  if (counts == nullptr || indices == nullptr || values == nullptr) {
    delete[] counts;
    delete[] indices;
    delete[] values;
    counts = nullptr;
    indices = nullptr;
    values = nullptr;
    report_error("Set_Size : cannot create %d nodes\n", n);
    return;
  }
  nnodes = n;
}

void Results::set_size(int node, int count) {
  if (node < 0 || node >= nnodes) {
    report_error("Set_Size : [%d] node is outside of created boundaries [0,%d]\n", node, nnodes);
    return;
  }
  if (count < 0) {
    report_error("Set_Size : cannot create a negative number of results\n");
    return;
  }
  // The old rows go before the new ones are allocated, so a failed allocation leaves the node with
  // no pairs.
  delete[] indices[node];
  delete[] values[node];
  indices[node] = nullptr;
  values[node] = nullptr;
  counts[node] = 0;
  if (count == 0) return;
  int* idx = new (std::nothrow) int[static_cast<std::size_t>(count)]();
  double* val = new (std::nothrow) double[static_cast<std::size_t>(count)]();
  if (idx == nullptr || val == nullptr) {
    delete[] idx;
    delete[] val;
    report_error("Set_Size : cannot create %d results\n", count);
    return;
  }
  indices[node] = idx;
  values[node] = val;
  counts[node] = count;
}

void Results::set_results(int node, int i, int index, double value) {
  if (indices == nullptr || values == nullptr) {
    report_error("Set_Results : Data sizes must be set before values.");
    return;
  }
  if (node < 0 || node >= nnodes) {
    report_error("Set_Results : node [%d] is outside of created boundaries [0,%d]\n", node, nnodes);
    return;
  }
  // A node not yet sized has count 0, so every i is refused before its null rows are reached.
  if (i < 0 || i >= counts[node]) {
    report_error("Set_Results : index [%d] is outside of created boundaries [0,%d]\n", i, counts[node]);
    return;
  }
  indices[node][i] = index;
  values[node][i] = value;
}

int Results::result_size(int node) {
  if (node < 0 || node >= nnodes) {
    report_error("Result_Size : [%d] node is outside of created boundaries [0,%d]\n", node, nnodes);
    return 0;
  }
  if (counts == nullptr) {
    report_error("Result_Size : [%d] node has no set number of results\n", node);
    return 0;
  }
  return counts[node];
}

void Results::result(int node, int i, int& index, double& value) {
  // Set first, so that each early return below hands back (0, 0.0).
  index = 0;
  value = 0.0;
  if (indices == nullptr || values == nullptr) {
    report_error("Result : Data must be set before results can be expected.");
    return;
  }
  if (node < 0 || node >= nnodes) {
    report_error("Result : node [%d] is outside of created boundaries [0,%d]\n", node, nnodes);
    return;
  }
  if (i < 0 || i >= counts[node]) {
    report_error("Result : index [%d] is outside of created boundaries [0,%d]\n", i, counts[node]);
    return;
  }
  index = indices[node][i];
  value = values[node][i];
}
