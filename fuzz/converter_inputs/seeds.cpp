// Seeds of the converter-class target: small projects of each class made by the fixture
// writers (binary heads, budgets, link and concentration files; GMS models on disk).
#include <string>
#include <vector>

#include "fuzz/common/Bundle.h"
#include "converters/ModflowPackageFixtures.h"
#include "tools/ModflowBinaryFixtures.h"
#include "fuzz/common/ModflowSeed.h"

using fuzzbundle::Files;
using fuzzbundle::Pack;
using fuzzbundle::TargetWrote;
using oxu::fixtures::BinaryWriter;

namespace {

// Heads of a grid of 2 layers, `rows` rows and 2 columns, one step per period.
std::string Heads(bool markers, int periods, int rows = 2) {
  BinaryWriter w(markers, false);
  for (int p = 1; p <= periods; ++p)
    for (int l = 1; l <= 2; ++l) w.head_record(1, p, 1.0, p, 2, rows, l, 10.0f * l);
  return w.str();
}

// A compact budget of the same grid: right face flows and storage of each period.
std::string Budget(bool markers, int periods) {
  BinaryWriter w(markers, false);
  for (int p = 1; p <= periods; ++p) {
    for (const char* text : {"FLOW RIGHT FACE", "STORAGE", "CONSTANT HEAD"}) {
      w.budget_header(1, p, text, 2, 2, 2, 1);
      w.begin();
      for (int n = 0; n < 8; ++n) w.put_float(n + p);
      w.end();
    }
  }
  return w.str();
}

std::string Link(int periods) {
  BinaryWriter w(false, false);
  w.link_header("MT3D4.00.00", 21, periods);
  for (int p = 1; p <= periods; ++p) {
    for (const char* label : {"QXX", "QYY", "QZZ", "STO"}) {
      w.link_record(p, 1, 2, 2, 2, label);
      for (int n = 0; n < 8; ++n) w.put_float(n * 0.5f);
    }
  }
  return w.str();
}

std::string Concentration(int species) {
  BinaryWriter w(false, false);
  for (int l = 1; l <= 2; ++l) w.conc_record(1, 1, 1, 1.0f, 2, 2, l, {1.0f * species, 2, 3, 4});
  return w.str();
}

const char* const kVmGrid =
    "# grid\n2\n0\n100\n250\n2\n0\n50\n80\n2\n0\n-10\n-20\n"
    "1 1\n1 1\n1 -1\n0 1\nx\nx\nx\n0 1\n2 3\n50 51\n52 53\n100 101\n102 103\n";

const char* const kVmSettings =
    "<?xml version=\"1.0\"?>\n<Project Date=\"36526.25\" Name=\"model\">\n<Units>\n"
    "<Unit Name=\"Length\" Index=\"0\" Value=\"m\" />\n<Unit Name=\"Time\" Index=\"1\" Value=\"d\" />\n"
    "</Units>\n</Project>\n";

// A plain MODFLOW-96 name-file project: the packages of the converter tests (2 layers, 3 rows,
// 2 columns, two stress periods).
Files Modflow96() {
  return {{"model.nam", "BAS 1 model.bas\nBCF 11 model.bcf\nDATA(BINARY) 30 model.hds\nDATA(BINARY) 31 model.cbb\n"},
          {"model.bas", kBas},
          {"model.bcf", kBcf},
          {"model.hds", Heads(false, 2, 3)},
          {"model.cbb", Budget(false, 1)}};
}

// MODFLOW-2000: free-format packages, heads with record markers and a compact budget; with
// `linked`, a link file as the budget and concentrations of two species.
Files Modflow2000(bool linked) {
  Files files = {{"m.nam", "LIST 6 m.lst\nDIS 10 m.dis\nBAS6 11 m.ba6\nDATA(BINARY) 30 m.hds\nDATA(BINARY) 31 m.cbb\n"},
                 {"m.dis", "# dis\n2 2 2 2 4 2\n0 0\nCONSTANT 10\nINTERNAL 1.0 (FREE) 0\n5 15\n"
                           "CONSTANT 100\nCONSTANT 50\nCONSTANT 0\n1.0 1 1.0 SS\n2.0 1 1.0 TR\n"},
                 {"m.ba6", "# bas\nFREE\nCONSTANT 1\nINTERNAL 1 (FREE) 0\n1 -1\n0 1\n-999.0\nCONSTANT 60\nCONSTANT 10\n"},
                 {"m.hds", Heads(true, 2)},
                 {"m.cbb", Budget(true, 2)}};
  if (linked) {
    files[4].second = Link(2);
    files.push_back({"m001.ucn", Concentration(1)});
    files.push_back({"m002.ucn", Concentration(2)});
  }
  return files;
}

// The same MODFLOW-2000 model spelled as other tools write it: tabs between values, CR LF line
// ends, D exponents in constants, multipliers and stress period lengths.
Files Modflow2000Spelled() {
  Files files = Modflow2000(false);
  files[1].second =
      "# dis\r\n2\t2\t2\t2\t4\t2\r\n0\t0\r\nCONSTANT\t1.0D+01\r\nINTERNAL\t1.0D+00\t(FREE)\t0\r\n5\t15\t\r\n"
      "CONSTANT 1.0d2\r\nCONSTANT 5.0D+01\r\nCONSTANT 0\r\n1.0D+00 1 1.0 SS\r\n2.0D0 1 1.0 TR\r\n";
  files[2].second = "# bas\r\nFREE\r\nCONSTANT 1\r\nINTERNAL\t1D0\t(FREE)\t0\r\n1\t-1\r\n\t\r\n0\t1\t\r\n-999.0\r\n"
                    "CONSTANT 6.0D+01\r\nCONSTANT 10\r\n";
  return files;
}

// Every line of the text ending in a blank (before its CR LF or LF).
std::string BlankAtLineEnds(std::string text) {
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2))
    text.insert(at > 0 && text[at - 1] == '\r' ? at - 1 : at, " ");
  return text;
}

// The MODFLOW-96 project with a blank at every line end.
Files Modflow96Blanks() {
  Files files = Modflow96();
  for (std::size_t i = 0; i < 3; ++i) files[i].second = BlankAtLineEnds(files[i].second);
  return files;
}

// The MODFLOW-2000 model with "#" comments after values and an array read by OPEN/CLOSE from a
// quoted name that holds "#".
Files Modflow2000Commented() {
  Files files = Modflow2000(false);
  files[1].second = "# dis\n2 2 2 2 4 2 # sizes\n0 0# beds\nCONSTANT 10 # DELR\nOPEN/CLOSE 'a#b.dat' 1.0 (FREE) 0\n"
                    "CONSTANT 100\nCONSTANT 50\nCONSTANT 0\n1.0 1 1.0 SS # period 1\n2.0 1 1.0 TR\n";
  files.push_back({"a#b.dat", "5 15# rows\n"});
  return files;
}

// A GMS text model as the fixture writer puts it on disk, its superfile first.
Files GmsModel() {
  fuzzbundle::Scratch dir;
  const std::string superfile = fuzzbundle::WriteSmallModflowModel(dir.dir, 3, {{1.0, 2}});
  Files files = fuzzbundle::ReadFolder(dir.dir);
  for (std::size_t i = 0; i < files.size(); ++i)
    if (dir / files[i].first == superfile) std::swap(files[0], files[i]);
  return files;
}

// A Visual MODFLOW model with its link file and one species.
Files VisualModflow() {
  return {{"model.vmg", kVmGrid},
          {"model.vmf", kVmSettings},
          {"model.flo", Link(1)},
          {"model.hds", Heads(false, 1)},
          {"model.001.ucn", Concentration(1)}};
}

}  // namespace

// The road is the first byte's low two bits; 0x80 compresses the output.
std::vector<std::string> FuzzSeeds() {
  return {Pack(0, Modflow96()),          Pack(0, Modflow96Blanks()),      Pack(1, Modflow2000(false)),
          Pack(1, Modflow2000Spelled()), Pack(1, Modflow2000Commented()), Pack(0x81, Modflow2000(true)),
          Pack(2, GmsModel()),           Pack(3, VisualModflow())};
}

std::vector<fuzzbundle::Road> Roads() {
  return {
      {"MODFLOW-96 name file", Pack(0, Modflow96()), [] { return TargetWrote({"mod_model_2_000.eff", "flow_data.dwr"}); }},
      {"MODFLOW-2000 name file", Pack(1, Modflow2000(false)), [] { return TargetWrote({"mod_m_2_000.eff", "flow_data.dwr"}); }},
      {"MODFLOW-2000 spelled with tabs, CR LF and D exponents", Pack(1, Modflow2000Spelled()),
       [] { return TargetWrote({"mod_m_2_000.eff", "flow_data.dwr"}); }},
      {"MODFLOW-96 with a blank at every line end", Pack(0, Modflow96Blanks()),
       [] { return TargetWrote({"mod_model_2_000.eff", "flow_data.dwr"}); }},
      {"MODFLOW-2000 with comments after values and a quoted name holding #", Pack(1, Modflow2000Commented()),
       [] { return TargetWrote({"mod_m_2_000.eff", "flow_data.dwr"}); }},
      {"MODFLOW-2000 with link and concentration files", Pack(1, Modflow2000(true)),
       [] { return TargetWrote({"mod_m_2_000.eff", "mt3d_m.tcf", "mt3d_m_1_000000.eff"}); }},
      {"GMS text model", Pack(2, GmsModel()), [] { return TargetWrote({"mod_model_1_000.eff", "flow_data.dwr"}); }},
      {"Visual MODFLOW model", Pack(3, VisualModflow()),
       [] { return TargetWrote({"mod_model_1_000.eff", "mt3d_model.tcf", "mt3d_model_1_000000.eff"}); }},
  };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

bool FuzzRoadsAlive() { return fuzzbundle::RoadsAlive(Roads(), &LLVMFuzzerTestOneInput); }
