// The converter classes' output set (the MT3D step files, the MODFLOW step files, time-control,
// flow-data and side files) into a destination that fills: the writer's test hook makes writes
// fail with ENOSPC after a number of bytes. The set is then either complete, or the converter's
// messages name the file and the reason and no file of the set is left, nor one of the set an
// earlier conversion left.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "converters/ModelFixture.h"
#include "converters/formats/StagedFile.h"
#include "project/ProjectTestUtil.h"
#include "tools/ModflowBinaryFixtures.h"

namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

// The output folders of a converted project.
const char* const kOutputs[] = {"modflow", "general", "mt3d"};

// A model of 2 x 3 cells in two layers with every output on, two steps, and two species of MT3D
// concentrations at two times.
class FullModel : public ModelFixture {
 public:
  FullModel() : ModelFixture(2, 3, 2) {
    all_flags(true);
    set_steps({{1.0, 2.0}});
    count_active();
    out_mt3d = true;
    mt3d_ref_time = oxu::DateFromParts(2000, 1, 1, 0, 0, 0);
    mt3d_time_units = "h";
    fill_heads(50.0f);
    for (std::size_t s = 0; s < 2; ++s) {
      oxu::fixtures::BinaryWriter w(false, false);
      for (int k = 0; k < 2; ++k) {
        std::vector<float> v;
        for (int n = 0; n < 6; ++n) v.push_back(static_cast<float>(s * 100 + 10 * k + n));
        for (int l = 1; l <= 2; ++l) w.conc_record(k + 1, 1, 1, 0.5f + k, 3, 2, l, v);
      }
      const std::string path = dir / ("s" + std::to_string(s) + ".ucn");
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

TEST(FullDisk, ConverterOutputSetIsWholeOrReportedAndGone) {
  NoLimit reset;
  for (bool compress : {false, true}) {
    SCOPED_TRACE(compress ? "compressed" : "plain");
    FullModel ref;
    ref.compress = compress;
    const std::string said = ref.run();
    ASSERT_NE(said.find("Project written to OXU file formats."), std::string::npos) << said;
    const Files complete = ref.outputs();
    ASSERT_GE(complete.size(), 10u);
    long long total = 0;
    for (const auto& [name, bytes] : complete) total += static_cast<long long>(bytes.size());

    // The first byte, inside the first file, half-way, near the end, the very last byte.
    for (long long room : {0LL, total / 50, total / 2, total * 9 / 10, total - 1}) {
      SCOPED_TRACE("room " + std::to_string(room) + " of " + std::to_string(total));
      FullModel m;
      m.compress = compress;
      // An earlier conversion's set stands in the folders: this one replaces it.
      for (const char* sub : kOutputs) fs::copy(ref.dir / sub, m.dir / sub, fs::copy_options::recursive);
      oxu::formats::set_write_limit(room);
      const std::string out = m.run();
      oxu::formats::set_write_limit(-1);
      const Files left = m.outputs();
      if (out.find("Project written to OXU file formats.") != std::string::npos) {
        EXPECT_TRUE(left == complete);
        continue;
      }
      EXPECT_NE(out.find(std::string(": ") + std::strerror(ENOSPC)), std::string::npos) << out;
      for (const auto& [name, bytes] : left) ADD_FAILURE() << "left behind: " << name;
    }
  }
}
