// The converter classes' roads over sound and damaged models: every damage reaches the error hook
// (and standard output) naming its file and array, and the last line says whether the project
// was written whole or only as far as it could be read.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "converters/Converter.h"
#include "converters/GmsProjectRun.h"
#include "converters/HookCapture.h"
#include "converters/ModflowPackageFixtures.h"
#include "converters/ProjectConverters.h"
#include "converters/TestData.h"
#include "converters/VisualModflowFixture.h"
#include "foundation/TempDir.h"
#include "tools/ModflowBinaryFixtures.h"

namespace {

constexpr const char* kWhole = "Project written to OXU file formats.\n";
constexpr const char* kPartly =
    "Project written to OXU file formats as far as it could be read: see the errors above.\n";
constexpr const char* kNoStep = "Project not written to OXU file formats: no time step to write.\n";

// NNODES of the first step file written in <dir>/modflow, or -1 when none was written.
long FirstStepNodes(const TempDir& dir) {
  std::vector<std::string> steps;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir / "modflow", ec)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("mod_", 0) == 0 && e.path().extension() == ".eff") steps.push_back(e.path().string());
  }
  if (steps.empty()) return -1;
  std::sort(steps.begin(), steps.end());
  for (const std::string& line : ReadLines(steps.front()))
    if (line.rfind("NNODES", 0) == 0) return std::stol(line.substr(6));
  return -2;
}

// The MODFLOW-2000 example in `dir`, its name file "z0mf2k.nam"; `change` alters the copy.
std::string Mf2000(const TempDir& dir, const std::function<void(const TempDir&)>& change) {
  for (const auto& e : std::filesystem::directory_iterator(ModflowData("mf2k-mt3d-zeroth/")))
    std::filesystem::copy_file(e.path(), dir / e.path().filename().string());
  if (change) change(dir);
  return dir / "z0mf2k.nam";
}

// A basic package of the example whose one IBOUND array comes from `record`.
std::function<void(const TempDir&)> Ibound(const std::string& record) {
  return [record](const TempDir& dir) { WriteBytes(dir / "zeroth.ba6", "NO OPTIONS\n" + record + "\n-999.0\n"); };
}

// The MODFLOW-2000 example with its head file (one record: a 44-byte header and 101 values) as
// `edit` leaves it.
std::function<std::string(const TempDir&)> EditedHeads(const std::function<void(std::string&)>& edit) {
  return [edit](const TempDir& d) {
    return Mf2000(d, [&](const TempDir& dir) {
      std::string heads = ReadBytes(dir / "zeroth.HED");
      edit(heads);
      WriteBytes(dir / "zeroth.HED", heads);
    });
  };
}

std::string Vmf(const TempDir& dir, const std::function<void(vmfix::VmfModel&)>& change) {
  vmfix::VmfModel m;
  m.species = {1};
  if (change) change(m);
  return m.write(dir);
}

// The MODFLOW-2005 example with the head file under the name its name file gives, and without
// the budget and drawdown files it lists but does not hold.
std::string Freyberg(const TempDir& dir) {
  for (const auto& e : std::filesystem::directory_iterator(ModflowData("freyberg-mf2005/")))
    std::filesystem::copy_file(e.path(), dir / e.path().filename().string());
  std::filesystem::copy_file(dir / "freyberg.githds", dir / "freyberg.hds");
  Replace(dir / "freyberg.nam", "DATA(BINARY) 50 freyberg.cbc\r\n", "");
  Replace(dir / "freyberg.nam", "DATA(BINARY) 31 freyberg.ddn\r\n", "");
  return dir / "freyberg.nam";
}

// A plain MODFLOW model (ModflowPackageFixtures.h: 2 layers of 3 rows and 2 columns) that saves
// its budget in two files: the right face in "m.cbb", the lower face and storage in "m.wel.out";
// `edit` changes the bytes of the second.
std::function<std::string(const TempDir&)> TwoBudgets(const std::function<void(std::string&)>& edit) {
  return [edit](const TempDir& dir) {
    WriteBytes(dir / "m.bas", kBas);
    WriteBytes(dir / "m.bcf", kBcf);
    WriteBytes(dir / "m.nam",
               "BAS 1 m.bas\nBCF 11 m.bcf\nDATA(BINARY) 30 m.hds\nDATA(BINARY) 41 m.cbb\n"
               "DATA(BINARY) 43 m.wel.out\n");
    oxu::fixtures::BinaryWriter heads(false, false), first(false, false), second(false, false);
    for (int l = 1; l <= 2; ++l) heads.head_record(1, 1, 1.0, 1.0, 2, 3, l, 10.0f * l);
    first.budget_header(1, 1, "FLOW RIGHT FACE", 2, 3, 2, 1);
    second.budget_header(1, 1, "FLOW LOWER FACE", 2, 3, 2, 1);
    for (int n = 0; n < 12; ++n) first.put_float(1.0f + n), second.put_float(-1.0f - n);
    second.budget_header(1, 1, "STORAGE", 2, 3, 2, 1);
    for (int n = 0; n < 12; ++n) second.put_float(0.5f * n);
    std::string bytes = second.str();
    if (edit) edit(bytes);
    WriteBytes(dir / "m.hds", heads.str());
    WriteBytes(dir / "m.cbb", first.str());
    WriteBytes(dir / "m.wel.out", bytes);
    return dir / "m.nam";
  };
}

constexpr long kSoundMf2000 = -10, kSoundVmf = -11;  // node counts of the sound models
constexpr long kAny = -12;                           // a step file written, its nodes not compared

enum Road { kMf2000, kVmf, kGeneric, kGmsHdf5 };

struct Case {
  const char* name;
  Road road;
  std::function<std::string(const TempDir&)> make;
  std::vector<std::vector<std::string>> said;  // each error hook message holds its texts, in order
  long nodes;                                  // NNODES of the first step file, -1: none
};

TEST(ClassesRoads, DamageReachesTheErrorHookAndTheLastLine) {
  std::string ones_text;
  for (int i = 0; i < 101; ++i) ones_text += "1\n";
  // The same ones in Fortran's exponent form, and with letters after the first.
  std::string fortran_text, letters_text = "1abc\n";
  for (int i = 0; i < 101; ++i) fortran_text += "1.0D+00\n";
  for (int i = 1; i < 101; ++i) letters_text += "1\n";
  // The MODFLOW-2000 example with its IBOUND read by OPEN/CLOSE from a file of that text.
  const auto open_close = [](const std::string& file, const std::string& text) {
    return [file, text](const TempDir& d) {
      return Mf2000(d, [&](const TempDir& dir) {
        WriteBytes(dir / file, text);
        Ibound("OPEN/CLOSE " + file + " 1 (FREE) 0")(dir);
      });
    };
  };
  const Case cases[] = {
      // A budget term is told by the file that holds it, never by another of the model's budget files.
      {"sound model of two budget files", kGeneric, TwoBudgets(nullptr), {}, kAny},
      {"a term of the second budget file cut short",
       kGeneric,
       TwoBudgets([](std::string& bytes) { bytes.resize(bytes.size() - 8); }),
       {{"Binary file [", "/m.wel.out] : budget values cut short by the end of the file"}},
       kAny},
      {"sound MODFLOW-96 example (name-file project)",
       kGeneric,
       [](const TempDir& d) {
         CopyModflow96Example(d);
         return d / "p7mf.nam";
       },
       {},
       kAny},
      {"sound generated GMS HDF5 project",
       kGmsHdf5,
       [](const TempDir& d) { return h5fix::WriteGmsProject(gmsrun::project_in(d)); },
       {},
       kAny},
      {"sound MODFLOW-2005 example", kMf2000, [](const TempDir& d) { return Freyberg(d); }, {}, kAny},
      {"sound MODFLOW-2000", kMf2000, [](const TempDir& d) { return Mf2000(d, nullptr); }, {}, kSoundMf2000},
      {"IBOUND CONSTANT 1",
       kMf2000,
       [](const TempDir& d) { return Mf2000(d, Ibound("CONSTANT 1")); },
       {},
       kSoundMf2000},
      {"IBOUND OPEN/CLOSE of ones",
       kMf2000,
       open_close("ones.txt", ones_text),
       {},
       kSoundMf2000},
      {"BAS names a binary file",
       kMf2000,
       [](const TempDir& d) {
         return Mf2000(d, [](const TempDir& dir) {
           std::filesystem::copy_file(dir / "zeroth.HED", dir / "bin.ba6");
           Replace(dir / "z0mf2k.nam", "ZEROTH.ba6", "bin.ba6");
         });
       },
       {{"bin.ba6] IBOUND of layer 1: the file ends where its control record should stand", "the array reads as zeros"}},
       0},
      {"CONSTANT abc for a bottom",
       kMf2000,
       [](const TempDir& d) {
         return Mf2000(d, [](const TempDir& dir) {
           Replace(dir / "zeroth.dis", "CONSTANT   0.000000E+00  Layer BOTM", "CONSTANT abc Layer BOTM");
         });
       },
       {{"zeroth.dis] BOTM of layer 1: the constant 'abc' is no number; the array reads as zeros"}},
       kSoundMf2000},
      {"CONSTANT one in IBOUND",
       kMf2000,
       [](const TempDir& d) { return Mf2000(d, Ibound("CONSTANT one")); },
       {{"zeroth.ba6] IBOUND of layer 1: the constant 'one' is no number"}},
       0},
      {"IBOUND OPEN/CLOSE of ones with a D exponent",
       kMf2000,
       open_close("ones.txt", fortran_text),
       {},
       kSoundMf2000},
      {"IBOUND OPEN/CLOSE of ones by repeat counts",
       kMf2000,
       open_close("ones.txt", "1 99*1\n1*1.0D+00\n"),
       {},
       kSoundMf2000},
      {"repeat count past the array's end",
       kMf2000,
       open_close("ones.txt", "200*1\n"),
       {},
       kSoundMf2000},
      {"repeat count of a word",
       kMf2000,
       open_close("ones.txt", "1 99*x 1\n"),
       {{"value '99*x' of IBOUND of layer 1 in [", "ones.txt] read as 0"}},
       kAny},
      {"OPEN/CLOSE of a value with letters after its number",
       kMf2000,
       open_close("ones.txt", letters_text),
       {{"value '1abc' of IBOUND of layer 1 in [", "ones.txt] read as 1"}},
       kSoundMf2000},
      {"OPEN/CLOSE of a file of words",
       kMf2000,
       open_close("words.txt", "no numbers\nhere\n"),
       {{"value 'no' of IBOUND of layer 1 in [", "words.txt] read as 0 (and 2 more like it)"},
        {"words.txt] ends after 3 of the 101 values of IBOUND of layer 1; the rest read as zeros"}},
       0},
      {"EXTERNAL of a unit the name file lacks",
       kMf2000,
       [](const TempDir& d) { return Mf2000(d, Ibound("EXTERNAL 77 1.0 (FREE) 0")); },
       {{"zeroth.ba6] IBOUND of layer 1: unit 77 is not open; the array reads as zeros"}},
       0},
      // A binary array on a binary unit the name file opens is told, not read as text.
      {"EXTERNAL binary array on a DATA(BINARY) unit",
       kMf2000,
       [](const TempDir& d) {
         return Mf2000(d, [](const TempDir& dir) {
           WriteBytes(dir / "ibound.bin", std::string(44 + 4 * 101, '\1'));
           WriteBytes(dir / "z0mf2k.nam", ReadBytes(dir / "z0mf2k.nam") + "DATA(BINARY) 61 ibound.bin\n");
           Ibound("EXTERNAL 61 1.0 (BINARY) -1")(dir);
         });
       },
       {{"zeroth.ba6] IBOUND of layer 1: the values are binary ((BINARY)), which is not read as text; the array "
         "reads as zeros"}},
       0},
      {"OPEN/CLOSE of a missing file",
       kMf2000,
       [](const TempDir& d) { return Mf2000(d, Ibound("OPEN/CLOSE missing.txt 1.0 (FREE) 0")); },
       {{"zeroth.ba6] IBOUND of layer 1: file [", "missing.txt] is not open; the array reads as zeros"}},
       0},
      {"control record of a wrong form",
       kMf2000,
       [](const TempDir& d) { return Mf2000(d, Ibound("ARRAY 1.0")); },
       {{"zeroth.ba6] IBOUND of layer 1: the control record begins with 'ARRAY', not CONSTANT"}},
       0},
      {"name-file line without a file",
       kMf2000,
       [](const TempDir& d) {
         return Mf2000(d, [](const TempDir& dir) { WriteBytes(dir / "z0mf2k.nam", ReadBytes(dir / "z0mf2k.nam") + "LIST 7\n"); });
       },
       {{"Name file [", "z0mf2k.nam] line 9 [LIST 7] names no unit 0 to", "line skipped."}},
       kSoundMf2000},
      {"head of a period the model lacks",
       kMf2000,
       EditedHeads([](std::string& heads) {
         // The one record again, as heads of stress period 2.
         std::string second = heads;
         second[4] = 2;
         heads += second;
       }),
       {{"Head file [", "zeroth.HED]: stress period 2, time step 1 lies outside the 1 periods of 1 steps; step skipped"}},
       kSoundMf2000},
      {"head that is no number",
       kMf2000,
       EditedHeads([](std::string& heads) {
         heads.replace(44 + 4 * 5, 4, std::string("\0\0\xc0\x7f", 4));  // a NaN for the sixth cell
       }),
       {{"Head file [", "zeroth.HED]: 1 values of stress period 1, time step 1 are not numbers"}},
       kSoundMf2000},
      {"second head file",
       kMf2000,
       [](const TempDir& d) {
         return Mf2000(d, [](const TempDir& dir) {
           std::filesystem::copy_file(dir / "zeroth.HED", dir / "second.hed");
           WriteBytes(dir / "z0mf2k.nam", ReadBytes(dir / "z0mf2k.nam") + "data(binary) 81 second.hed\n");
         });
       },
       {{"The name file lists a second head file: [", "second.hed] is converted, [", "zeroth.HED] is not."}},
       kSoundMf2000},

      {"sound Visual MODFLOW", kVmf, [](const TempDir& d) { return Vmf(d, nullptr); }, {}, kSoundVmf},
      {"flow file of random bytes",
       kVmf,
       [](const TempDir& d) { return Vmf(d, [](vmfix::VmfModel& m) { m.flow = "\x13\x7f random bytes, no link"; }); },
       // Told for what it is; the heads are written at the steps of the head file, without flows.
       {{"The flow file [", "Model.flo] is neither an MT3D flow-transport link file nor a cell-by-cell budget file "
         "of this grid; no flows are written."}},
       kSoundVmf},
      {"empty species file",
       kVmf,
       [](const TempDir& d) {
         const std::string project = Vmf(d, nullptr);
         WriteBytes(d / "Model.001.ucn", "");
         return project;
       },
       {{"The concentration file of species 1 is empty: [", "Model.001.ucn]"}},
       kSoundVmf},
      {"word in a status row",
       kVmf,
       [](const TempDir& d) {
         return Vmf(d, [](vmfix::VmfModel& m) { m.grid.replace(m.grid.find("1 1 1\n1 1 1\n"), 6, "1 x 1\n"); });
       },
       {{"value 'x' at line 15 of [", "Model.vmg] (cell status of layer 2) read as 0"}},
       kSoundVmf},
      {"cut grid file",
       kVmf,
       [](const TempDir& d) {
         return Vmf(d, [](vmfix::VmfModel& m) { m.grid.resize(m.grid.size() - std::string("103 104 105\n").size()); });
       },
       {{"MODFLOW : Write_File - Error reading cell elevation of surface 1 of [", "Model.vmg] at line"}},
       kSoundVmf},
  };
  long sound[2] = {-1, -1};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string project = c.make(dir);
    HookCapture hooks;
    std::string out;
    {
      SkFile file(project.c_str());
      //            elev geo  headN ccf top  bot  mat  por  headC flow mt3d
      int flags[] = {0, 0, 0, 1, 0, 0, 0, 0, 1, 0, Mt3dAsked(project, c.road == kGeneric || c.road == kMf2000)};
      testing::internal::CaptureStdout();
      if (c.road == kVmf) {
        Visual_MODFLOW_Converter f;
        Converter().create_converter(f, file, 0, nullptr, false, flags, false, 0, 0, 0, 0);
      } else if (c.road == kMf2000) {
        MODFLOW2000_Converter f;
        Converter().create_converter(f, file, 0, nullptr, false, flags, false, 0, 0, 0, 0);
      } else if (c.road == kGmsHdf5) {
        GMS_HDF5_Converter f;
        Converter().create_converter(f, file, 0, nullptr, false, flags, false, 0, 0, 0, 0);
      } else {
        ConverterFactory f;
        Converter().create_converter(f, file, 0, nullptr, false, flags, false, 0, 0, 0, 0);
      }
      out = testing::internal::GetCapturedStdout();
    }
    const auto& errors = HookCapture::errors();
    ASSERT_EQ(errors.size(), c.said.size()) << out;
    for (std::size_t i = 0; i < errors.size(); ++i) {
      std::size_t from = 0;
      for (const std::string& text : c.said[i]) {
        from = errors[i].find(text, from);
        EXPECT_NE(from, std::string::npos) << errors[i] << " lacks " << text;
        // The error is said on standard output too.
        EXPECT_NE(out.find(errors[i]), std::string::npos) << out;
      }
    }
    // A run that could read no step says so, and writes nothing.
    const std::string last = c.said.empty() ? kWhole : c.nodes == -1 ? kNoStep : kPartly;
    EXPECT_TRUE(out.size() >= last.size() && out.compare(out.size() - last.size(), last.size(), last) == 0) << out;
    const long nodes = FirstStepNodes(dir);
    if (c.nodes == kSoundMf2000 || c.nodes == kSoundVmf) {
      long& expected = sound[c.nodes == kSoundVmf];
      if (expected == -1) expected = nodes;
      EXPECT_GT(nodes, 0);
      EXPECT_EQ(nodes, expected);
    } else if (c.nodes == kAny) {
      EXPECT_GT(nodes, 0);
    } else {
      EXPECT_EQ(nodes, c.nodes);
    }
  }
}

}  // namespace
