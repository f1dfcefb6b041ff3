// Results: for each of a fixed number of nodes, a list of (index, value) pairs whose length is
// set per node. The converters keep in it, for every node of the output mesh, the cells that
// make up the node's value and the weight of each. Misuse goes to the error hook and leaves the
// table as it was.
#pragma once

class Results {
 public:
  Results();
  Results(const Results& other);
  // Deep copy, as the copy constructor.
  Results& operator=(const Results& other);
  ~Results();

  int total_nodes() const { return nnodes; }
  // Replaces the table by one of n nodes without pairs (a negative n gives an empty table).
  void set_nnodes(int n);
  // Gives the node `count` pairs, all (0, 0.0); the node's earlier pairs are lost.
  void set_size(int node, int count);
  void set_results(int node, int i, int index, double value);
  // The node's number of pairs; 0 on misuse.
  int result_size(int node);
  // Pair i of the node; (0, 0.0) on misuse.
  void result(int node, int i, int& index, double& value);

 private:
  void cleanup();
  void copy_from(const Results& other);

  int nnodes = 0;
  int* counts = nullptr;
  int** indices = nullptr;
  double** values = nullptr;
};
