// The converter classes' output set (the MT3D step files, the MODFLOW step files, time-control,
// flow-data and side files): into a destination that fills (the writer's test hook makes writes
// fail with ENOSPC after a number of bytes), the steps written before the failure stay, each
// time-control file names exactly the step files that stand, and the flow-data file holds the
// sections of those steps; and into a folder that holds another model's files, which stay as
// they are.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "converters/ConvertedSet.h"
#include "converters/GzipMember.h"
#include "converters/ModelFixture.h"
#include "converters/formats/StagedFile.h"
#include "project/ProjectTestUtil.h"
#include "tools/ModflowBinaryFixtures.h"

namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

// The output folders of a converted project.
const char* const kOutputs[] = {"modflow", "general", "mt3d"};

// A model of 2 x 3 cells in two layers with every output on, six steps, and two species of MT3D
// concentrations at four times.
class FullModel : public ModelFixture {
 public:
  static constexpr int kSteps = 6, kTimes = 4;
  FullModel() : ModelFixture(2, 3, 2) {
    all_flags(true);
    has_drains = true;
    std::vector<double> times;
    for (int k = 1; k <= kSteps; ++k) times.push_back(k);
    set_steps({times});
    count_active();
    out_mt3d = true;
    mt3d_ref_time = oxu::DateFromParts(2000, 1, 1, 0, 0, 0);
    mt3d_time_units = "h";
    fill_heads(50.0f);
    for (std::size_t s = 0; s < 2; ++s) {
      oxu::fixtures::BinaryWriter w(false, false);
      for (int k = 0; k < kTimes; ++k) {
        std::vector<float> v;
        for (int n = 0; n < 6; ++n) v.push_back(static_cast<float>(s * 100 + 10 * k + n));
        for (int l = 1; l <= 2; ++l) w.conc_record(k + 1, 1, 1, 0.5f + k, 3, 2, l, v);
      }
      const std::string path = dir / ('s' + std::to_string(s) + ".ucn");
      WriteBytes(path, w.str());
      conc_files[species_count++] = std::fopen(path.c_str(), "rb");
    }
  }
  // The MT3D writer of the factory itself, not the fixture's record of its call.
  bool write_MT3D(SkFile& xyz, SkFile& conn, bool compressed, int nodes, Results& weights,
                  SkArray<double>& grid) override {
    return ConverterFactory::write_MT3D(xyz, conn, compressed, nodes, weights, grid);
  }
  Files outputs() const {
    Files files;
    for (const char* sub : kOutputs) {
      const std::string folder = dir / sub;
      if (!fs::exists(folder)) continue;
      for (const auto& e : fs::directory_iterator(folder))
        files[std::string(sub) + "/" + e.path().filename().string()] = ReadAll(e.path().string());
    }
    return files;
  }
};

struct NoLimit {
  ~NoLimit() { oxu::formats::set_write_limit(-1); }
};


}  // namespace

TEST(FullDisk, ConverterKeepsTheStepsWrittenBeforeTheDiskFilled) {
  NoLimit reset;
  for (bool compress : {false, true}) {
    SCOPED_TRACE(compress ? "compressed" : "plain");
    FullModel ref;
    ref.compress = compress;
    const std::string said = ref.run();
    ASSERT_NE(said.find("Project written to OXU file formats."), std::string::npos) << said;
    const Files complete = ref.outputs();
    ASSERT_GE(complete.size(), 18u);
    long long total = 0;
    for (const auto& [name, bytes] : complete) total += static_cast<long long>(bytes.size());
    const std::string ext = compress ? ".efz" : ".eff";
    const std::string flowName = compress ? "modflow/flow_data.dwz" : "modflow/flow_data.dwr";
    auto flow_text = [&](const std::string& bytes) {
      bool ok = true;
      const std::string text = compress ? Gunzip(bytes, ok) : bytes;
      EXPECT_TRUE(ok);
      return text;
    };
    const std::string completeFlow = flow_text(complete.at(flowName));

    int keptSome = 0;
    for (int k = 0; k <= 20; ++k) {
      const long long room = k == 20 ? total - 1 : total * k / 20;
      SCOPED_TRACE("room " + std::to_string(room) + " of " + std::to_string(total));
      FullModel m;
      m.compress = compress;
      oxu::formats::set_write_limit(room);
      const std::string out = m.run();
      oxu::formats::set_write_limit(-1);
      Files left = m.outputs();
      if (out.find("Project written to OXU file formats.") != std::string::npos) {
        EXPECT_TRUE(left == complete);
        continue;
      }
      EXPECT_NE(out.find(std::string(": ") + std::strerror(ENOSPC)), std::string::npos) << out;
      // Each time-control file names exactly the step files that stand, its lines those of the
      // complete file (the MODFLOW steps the first ones: the run ends at the first it misses).
      for (const char* model : {"modflow/mod_site.tcf", "mt3d/mt3d_site.tcf"}) {
        if (left.count(model) == 0) continue;
        const std::string folder = std::string(model).substr(0, std::string(model).find('/') + 1);
        std::set<std::string> steps;
        for (const auto& [name, bytes] : left)
          if (name.rfind(folder, 0) == 0 && name.size() > ext.size() && name.substr(name.size() - ext.size()) == ext)
            steps.insert(name.substr(folder.size()));
        EXPECT_EQ(convertedset::Named("", left[model]), steps) << model;
        const std::vector<std::string> all = Lines(complete.at(model)), kept = Lines(left[model]);
        auto from = all.begin();
        for (const std::string& line : kept) {
          from = std::find(from, all.end(), line);
          EXPECT_TRUE(from != all.end()) << model << ": " << line;
          if (from != all.end()) ++from;
        }
        if (folder == "modflow/") {
          EXPECT_TRUE(std::equal(kept.begin(), kept.end(), all.begin())) << left[model];
          keptSome += !kept.empty();
          // The flow-data file: its header and the sections of those steps; it stands whenever
          // steps are named.
          if (!convertedset::Named("", left[model]).empty()) {
            EXPECT_EQ(left.count(flowName), 1u) << "steps named without their flow-data file";
          }
          if (left.count(flowName) != 0) {
            std::size_t cut = 0;
            for (std::size_t n = 0; n <= kept.size(); ++n) cut = completeFlow.find("DATE ", cut + 1);
            EXPECT_TRUE(flow_text(left[flowName]) == completeFlow.substr(0, cut)) << flow_text(left[flowName]);
            left.erase(flowName);
          }
        }
        left.erase(model);
      }
      // Every other file stands whole, and no temporary file is left.
      for (const auto& [name, bytes] : left) {
        EXPECT_NE(fs::path(name).filename().string()[0], '.') << name;
        EXPECT_TRUE(complete.count(name) != 0 && complete.at(name) == bytes) << name << "\n" << out;
      }
    }
    EXPECT_GT(keptSome, 0) << "no fill point kept a step";
  }
}

// One file of the run fails at a time, on the converter classes' road: its first bytes, its last
// bytes (a compressed file's gzip member ends with them), its close or its rename. Whatever the
// file (a MODFLOW or MT3D step, a time-control file, the flow-data file, a side file), the run
// says which file and why and holds back its success line; the file does not stand (the
// time-control and flow-data files may, cut back to the steps they hold whole), and what
// stands is whole: a time-control file names only step files that stand, never more steps than
// the flow-data file holds.
TEST(WriteFaults, EveryFileOfTheRunHoldsBackTheSuccessLine) {
  for (bool compress : {false, true}) {
    SCOPED_TRACE(compress ? "compressed" : "plain");
    FullModel ref;
    ref.compress = compress;
    const std::string said = ref.run();
    ASSERT_NE(said.find("Project written to OXU file formats."), std::string::npos) << said;
    const Files complete = ref.outputs();
    ASSERT_EQ(complete.size(), FullModel::kSteps + FullModel::kTimes + 2u + 1u + 5u);
    for (const auto& [file, bytes] : complete) {
      const std::string name = fs::path(file).filename().string();
      for (const convertedset::FaultKind& kind : convertedset::kFaultKinds) {
        SCOPED_TRACE(file + ": " + kind.what);
        FullModel m;
        m.compress = compress;
        std::string out;
        {
          convertedset::Fault fault(kind.fault(name, bytes.size()));
          out = m.run();
        }
        EXPECT_EQ(out.find("Project written to OXU file formats."), std::string::npos) << out;
        EXPECT_NE(out.find("/" + name + ": " + std::strerror(kind.reason)), std::string::npos) << out;
        const Files left = m.outputs();
        // The time-control and flow-data files are cut back to the last step they hold whole, and
        // may stand so; any other file stands whole or not at all.
        if (!convertedset::CutAtSteps(file)) {
          EXPECT_EQ(left.count(file), 0u);
        }
        convertedset::CheckLeft(left, complete);
      }
    }
  }
}

// Two models converted into one folder, the title of one the start of the other's (site and
// site_2; a and a_1, a title that ends in digits): converting the one leaves every file of the
// other as it was, its step files, time-control files and porosity file, MODFLOW and MT3D.
TEST(ConverterOutput, AnotherModelsFilesInTheFolderStay) {
  for (const auto& [one, other] : {std::pair<std::string, std::string>{"site", "site_2"}, {"a", "a_1"}}) {
    SCOPED_TRACE(one + " beside " + other);
    FullModel first;
    std::ofstream(first.dir / (other + ".gms")) << "project\n";
    std::ofstream(first.dir / (one + ".gms")) << "project\n";
    first.project_file.SetFile((first.dir / (other + ".gms")).c_str());
    first.run();
    const Files before = first.outputs();
    std::size_t own = 0;
    for (const auto& [name, bytes] : before) own += name.find(other) != std::string::npos;
    ASSERT_EQ(own, FullModel::kSteps + FullModel::kTimes + 3u);

    FullModel second;
    second.project_file.SetFile((first.dir / (one + ".gms")).c_str());
    ASSERT_NE(second.run().find("Project written to OXU file formats."), std::string::npos);
    const Files after = first.outputs();
    for (const auto& [name, bytes] : before)
      if (name.find(other) != std::string::npos) {
        EXPECT_TRUE(after.count(name) != 0 && after.at(name) == bytes) << name;
      }
    // The second model's own set is there too.
    EXPECT_EQ(after.count("modflow/mod_" + one + ".tcf"), 1u);
    EXPECT_EQ(after.count("mt3d/mt3d_" + one + ".tcf"), 1u);
  }
}
