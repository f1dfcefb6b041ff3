// Test helper: a generated Visual MODFLOW model (grid file, project settings, flow-transport
// link file, binary heads and species' concentration files) written into a folder.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "foundation/TempDir.h"
#include "tools/ModflowBinaryFixtures.h"

namespace vmfix {

using oxu::fixtures::BinaryWriter;

constexpr int kCols = 3, kRows = 2, kLays = 2, kPlane = kCols * kRows;
constexpr int kRecord = 44 + 4 * kPlane;  // one layer record of the head file

// Column positions 0 100 250 400; row positions 0 50 80 (the first is the top); the bottom
// layer (the first status block) all active, the top layer with cell 1 at -1 and cell 2
// inactive; surface s of cell n at 100 - 50 s + n (the first elevation block is the bottom).
const char* const kGrid =
    "# Visual MODFLOW grid\n3\n0\n100\n250\n400\n2\n0\n50\n80\n2\n0\n-10\n-20\n"
    "1 1 1\n1 1 1\n"
    "1 -1 0\n1 1 1\n"
    "x\nx\nx\n"
    "0 1 2\n3 4 5\n"
    "50 51 52\n53 54 55\n"
    "100 101 102\n103 104 105\n";

const char* const kSettings =
    "<?xml version=\"1.0\"?>\n"
    "<Project Date=\"36526.25\" Name=\"model\">\n"
    "<Units>\n"
    "<Unit Name=\"Length\" Index=\"0\" Value=\"m\" />\n"
    "<Unit Name=\"Time\" Index=\"1\" Value=\"d\" />\n"
    "</Units>\n"
    "</Project>\n";

// Heads of step s (1, 2 at times 1.0, 2.5), layer l, cell n: 10 s + 5 l + n.
inline float Head(int s, int l, int n) { return 10.0f * s + 5.0f * l + n; }

inline std::string HeadFile() {
  BinaryWriter w(false, false);
  const float times[] = {1.0f, 2.5f};
  for (int s = 1; s <= 2; ++s)
    for (int l = 0; l < kLays; ++l) w.head_record(s, 1, times[s - 1], times[s - 1], kCols, kRows, l + 1, Head(s, l, 0));
  return w.str();
}

// A flow-transport link file of one stress period with two steps: right-face flows of step s,
// cell n: 100 s + n.
inline std::string LinkFile() {
  BinaryWriter w(false, false);
  w.link_header("MT3D4.00.00", 21, 1);
  for (int s = 1; s <= 2; ++s) {
    w.link_record(1, s, kCols, kRows, kLays, "QXX");
    for (int n = 0; n < kPlane * kLays; ++n) w.put_float(100.0f * s + n);
  }
  return w.str();
}

// The concentration file of species k: one transport step at time 1.0, cell n at 1000 k + n.
inline std::string SpeciesFile(int k) {
  BinaryWriter w(false, false);
  for (int l = 0; l < kLays; ++l) {
    std::vector<float> v;
    for (int n = 0; n < kPlane; ++n) v.push_back(1000.0f * k + l * kPlane + n);
    w.conc_record(1, 1, 1, 1.0f, kCols, kRows, l + 1, v);
  }
  return w.str();
}

// A model in `dir` named "Model" (the companions are found whatever their case).
struct VmfModel {
  std::string grid = kGrid;
  std::string settings = kSettings;
  std::string flow = LinkFile();  // "" : no ".flo"
  std::string heads = HeadFile();  // "" : no ".hds"
  std::vector<int> species;       // numbers of the ".ucn" files

  std::string write(const TempDir& dir) const {
    WriteBytes(dir / "Model.vmg", grid);
    if (!settings.empty()) WriteBytes(dir / "Model.vmf", settings);
    if (!flow.empty()) WriteBytes(dir / "Model.flo", flow);
    if (!heads.empty()) WriteBytes(dir / "Model.hds", heads);
    for (int k : species) {
      char name[32];
      std::snprintf(name, sizeof name, "Model.%03d.ucn", k);
      WriteBytes(dir / name, SpeciesFile(k));
    }
    return dir / "Model.vmg";
  }
};

}  // namespace vmfix
