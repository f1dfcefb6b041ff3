/*
 * Writes a small GMS groundwater project to disk: an HDF5 project file, an HDF5 array file, the
 * MODFLOW text inputs and, on request, binary heads and budget. The project file lists the .mfs
 * file, which names the .mfn file, which in turn names the inputs and results, so a reader can
 * follow the chain from the returned path. A damage setting alters one link or dataset and leaves
 * the rest well formed. The grid size is spelled out in the text files, so it must agree with the
 * shared constants.
 */
#include "tools/hdf5/gms_project.h"

#include <fstream>

#include "tools/ModflowBinaryFixtures.h"
#include "tools/hdf5/h5_fixture.h"

namespace h5fix {
namespace {

// Binary mode keeps line ends and the zero bytes of the result files unchanged. The folder must
// already exist, since opening a file does not create it.
bool WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

constexpr int kCells = kGmsRows * kGmsCols;

bool WriteArrays(const GmsProject& p, const std::string& path) {
  File f(path);
  std::vector<double> top;
  for (int i = 0; i < kCells; ++i) top.push_back(100.0 + i);
  std::vector<int> status(kCells, 1);
  // Cell 5 is row 2, column 2 and cell 11 the last of the grid; the text form of this array marks
  // the same two.
  status[5] = -1;
  status[11] = 0;
  switch (p.damage) {
    case GmsDamage::kTopAsStrings:
      f.strings("Arrays/top", std::vector<std::string>(kCells, "100"));
      break;
    case GmsDamage::kTopAsFloat32:
      f.numbers("Arrays/top", top, Stored::kF32, {kGmsRows, kGmsCols});
      break;
    case GmsDamage::kTopOversized: {
      std::vector<double> more = top;
      // Four times the grid's cells, 48 values for 12 cells, with 1.0 after the real tops.
      more.resize(kCells * 4, 1.0);
      f.doubles("Arrays/top", more);
      break;
    }
    case GmsDamage::kTopShort:
      f.doubles("Arrays/top", std::vector<double>(top.begin(), top.begin() + kGmsCols));
      break;
    case GmsDamage::kTopMissing:
      // The group still exists, so only the dataset is absent.
      f.group("Arrays");
      break;
    default:
      f.doubles("Arrays/top", top, {kGmsRows, kGmsCols});
  }
  if (p.damage == GmsDamage::kStatusAsFloats) {
    f.doubles("Arrays/ibound1", std::vector<double>(status.begin(), status.end()));
  } else if (p.damage == GmsDamage::kStatusAsInt16) {
    f.numbers("Arrays/ibound1", std::vector<double>(status.begin(), status.end()), Stored::kI16);
  } else {
    f.ints("Arrays/ibound1", status);
  }
  return f.ok();
}

bool WriteProjectFile(const GmsProject& p, const std::string& path) {
  // The file exists and can be read, but lacks the HDF5 signature.
  if (p.damage == GmsDamage::kNotHdf5) return WriteText(path, "GMS project\n");
  std::vector<std::string> list = p.file_list;
  if (list.empty()) list.push_back(p.title + ".mfs");
  File f(path);
  // Objects the reader passes over.
  f.group("Coverages/Map 0").strings("File Type", {"GMS"});
  const std::string module = p.damage == GmsDamage::kModuleLowerCase ? "3dgridmodule" : "3DGridModule";
  const std::string model = module + "/3DGrid 0/MODFLOW Model 0";
  switch (p.damage) {
    case GmsDamage::kModuleIsDataset:
      // A dataset takes the place of a group, so nothing can be nested below it and the model path
      // is not written.
      f.ints(module, {1});
      break;
    case GmsDamage::kGridIsDataset:
      f.ints(module + "/3DGrid 0", {1});
      break;
    case GmsDamage::kNoModel:
      f.group(module + "/3DGrid 0/Other Model");
      break;
    case GmsDamage::kListAsNumbers:
      f.ints(model + "/Name File", {1, 2, 3});
      break;
    case GmsDamage::kListVariableLength:
      f.vlen_strings(model + "/Name File", list);
      break;
    case GmsDamage::kListAsGroup:
      f.group(model + "/Name File");
      break;
    default:
      f.strings(model + "/Name File", list, 256);
  }
  return f.ok();
}

}  // namespace

// Steps count from 1, layers and cells from 0: step 2, layer 1, cell 11 gives 30 + 2 + 5.5 = 37.5.
// Values are multiples of one half, so storing them as floats loses nothing.
double GmsHead(int step, int layer, int cell) { return (layer == 0 ? 80.0 : 30.0) + step + 0.5 * cell; }

std::string WriteGmsProject(const GmsProject& p) {
  const std::string base = p.folder + "/" + p.title;
  // The array file is written under its usual name even for kArrayFileMissing; only the references
  // change. With text_arrays set nothing refers to it, so that damage has no effect.
  const std::string arrays = p.damage == GmsDamage::kArrayFileMissing ? "absent.h5" : p.title + "_arrays.h5";
  bool ok = WriteProjectFile(p, base + ".h5") && WriteArrays(p, base + "_arrays.h5");
  ok = ok && WriteText(base + ".mfs",
                       "MFS\nNAME 1 " + p.title + ".mfn\n" + p.ijk + "\nORIG 1000 2000 0\nROTZ 0\n"
                       "REFTIME 0 0 2004 6 15 12 30 0\nUNITS ft d\nDMAT 3\n");
  // The head and budget files are named here even when they are not requested, so a project can
  // list results that do not exist.
  ok = ok && WriteText(base + ".mfn", "DIS 29 " + p.title + ".dis\nBAS6 1 " + p.title + ".ba6\nDATA(BINARY) 30 " +
                                          p.title + ".hed\nDATA(BINARY) 40 " + p.title + ".ccf\n");
  // The top in the array file (its multiplier 2.0 is not applied), the bottoms as text.
  const std::string top = p.text_arrays ? "INTERNAL 1.0 (FREE) -1\n100 101 102 103\n104 105 106 107\n"
                                          "108 109 110 111\n"
                                        : "HDF5 2.0 0 " + arrays + " Arrays/top\n";
  const std::string status = p.text_arrays ? "INTERNAL 1 (FREE) -1\n1 1 1 1\n1 -1 1 1\n1 1 1 0\n"
                                           : "HDF5 1 0 " + arrays + " Arrays/ibound1\n";
  std::string periods;
  for (int steps : p.period_steps) periods += "1.0 " + std::to_string(steps) + " 1.0 TR\n";
  // Order matters: sizes, confining-bed flags, four column widths, three row widths, top, then one
  // bottom per layer. Tops from 100 up lie above bottoms of 50 and 10, so every cell has positive
  // thickness.
  ok = ok && WriteText(base + ".dis",
                       "# MODFLOW DIS\n2 3 4 " + std::to_string(p.period_steps.size()) +
                           " 4 2\n0 0\nINTERNAL 1.0 (FREE) -1\n10 20 30 40\n"
                           "INTERNAL 1.0 (FREE) -1\n5 6 7\n" + top + "CONSTANT 50\n"
                           "INTERNAL 1.0 (FREE) -1\n10 10 10 10\n10 10 10 10\n10 10 10 10\n" + periods);
  // Layer 1 takes the status array and layer 2 is active throughout; then come the no-flow head
  // and a starting head for each layer.
  ok = ok && WriteText(base + ".ba6", "# MODFLOW BAS6\nFREE\n" + status + "CONSTANT 1\n-999.0\nCONSTANT 0\nCONSTANT 0\n");
  if (p.heads) {
    oxu::fixtures::BinaryWriter heads(false, false);
    // Two steps of period 1 are written whatever period_steps says.
    for (int s = 1; s <= 2; ++s)
      for (int l = 0; l < kGmsLayers; ++l) {
        heads.put_int(s);
        heads.put_int(1);
        heads.put_float(static_cast<float>(s));
        heads.put_float(static_cast<float>(s));
        // Padded on the left to the 16 characters a MODFLOW head record reserves for its label.
        heads.put_label("            HEAD");
        heads.put_int(kGmsCols);
        heads.put_int(kGmsRows);
        heads.put_int(l + 1);
        for (int n = 0; n < kCells; ++n) heads.put_float(static_cast<float>(GmsHead(s, l, n)));
      }
    ok = ok && WriteText(base + ".hed", heads.str());
  }
  if (p.budget) {
    oxu::fixtures::BinaryWriter budget(false, false);
    for (int s = 1; s <= 2; ++s)
      for (const char* label : {"FLOW RIGHT FACE", "FLOW FRONT FACE", "FLOW LOWER FACE", "STORAGE"}) {
        budget.budget_header(s, 1, label, kGmsCols, kGmsRows, kGmsLayers, 1);
        // Every value equals its step number, so a mixed-up step shows at once.
        for (int n = 0; n < kCells * kGmsLayers; ++n) budget.put_float(static_cast<float>(s));
      }
    ok = ok && WriteText(base + ".ccf", budget.str());
  }
  // An empty path reports failure; files written before it stay on disk.
  return ok ? base + ".h5" : std::string();
}

}  // namespace h5fix
