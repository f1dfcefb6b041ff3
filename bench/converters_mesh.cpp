// The model writer on a synthetic 500 x 500 x 10 model with 20 steps, plain and compressed,
// beside compressing the same bytes with zlib at level 9 on one thread, and writing the writer's
// files again in their place with write(), as many bytes each (BareRewrite), in the same run.
// Every timed run starts after the file system's dirty pages are written out. Goals: plain at
// most 1.5 times the bare write; compressed on 8 cores at most 0.2 times the bare zlib run (0.35
// on the 100 x 100 x 10 model) and at most 1.01 times its bytes; peak memory at most the mesh
// plus two steps (plus the compressed pieces in flight) above what the model itself holds.
// Each write runs against its anchor in turn, the plain one five times, the compressed one three.
// Counters: the medians of each side's times in seconds (plain_s, bare_write_s, gzip_s,
// bare_zlib9_s), the medians of the rounds' ratios (plain_ratio: time over the bare write;
// gzip_ratio: time over bare zlib), gzip_size_ratio (bytes over zlib's) and the memory in MB.
//
// The fifth argument is the number of compressing threads (0: the machine's processors); the
// small model runs at 1, 2, 4 and 8 for the scaling.
// Run the small model for a quick look: --benchmark_filter=ModelWriter/100
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "converters/ConverterFactory.h"
#include "converters/output/NodeMesh.h"
#include "foundation/ParallelTasks.h"
#include "converters/formats/TextOut.h"
#include "bench/bench_util.h"

namespace {

namespace fs = std::filesystem;
using namespace oxu::bench;

// A model whose heads change with every step.
class SyntheticModel : public ConverterFactory {
 public:
  SyntheticModel(const std::string& folder, int rows, int cols, int lays, int steps) {
    std::ofstream(folder + "/bench.gms") << "model\n";
    project_file.SetFile((folder + "/bench.gms").c_str());
    nrow = rows, ncol = cols, nlay = lays;
    col_edges.set_size(ncol + 1, 0.0);
    for (int c = 0; c <= ncol; ++c) col_edges.data[c] = 25.0 * c;
    row_edges.set_size(nrow + 1, 0.0);
    for (int r = 0; r <= nrow; ++r) row_edges.data[r] = 25.0 * (nrow - r);
    const int cells = nrow * ncol;
    ibound.SetDimensions(cells, 1, 1, nlay, 1);
    // A few inactive and cropped cells, as real models have.
    for (int i = 0; i < cells * nlay; i += 97) ibound.data[i] = i % 2 ? 0 : 2;
    elevations.SetDimensions(cells, 1, 1, nlay + 1, 0.0);
    for (int i = 0; i < cells; ++i)
      for (int s = 0; s <= nlay; ++s) elevations.data[i * (nlay + 1) + s] = 300.0 - 12.5 * s + (i % 41) * 0.05;
    active_per_layer.set_size(nlay, 0);
    step_times.SetDimensions(1, steps, 1, 1, -1.0);
    for (int j = 0; j < steps; ++j) step_times.data[j] = 10.0 * (j + 1);
    nper = 1, total_steps = steps;
    length_units = "m", time_units = "d";
    ref_time = oxu::DateFromParts(2020, 1, 1, 0, 0, 0);
    out_head_nodes = out_head_cells = out_geo_layers = out_elevation_nodes = out_porosity = true;
    layer_porosity.set_size(1, 0.3);
    heads.set_size(cells * nlay, 0.0f);
  }

  // A step's heads, a layer at a time on the task threads, as the binary head reader reads the
  // layers of a step: a reader on one thread would add its own time to every step.
  void parseHED_data() override {
    const int plane = nrow * ncol;
    oxu::run_tasks(nlay, [&](int l) {
      for (int i = l * plane; i < (l + 1) * plane && i < heads.size; ++i)
        heads.data[i] = 250.0f + static_cast<float>(i % 1013) * 0.01f + static_cast<float>(current_time);
    });
  }
};

std::vector<fs::path> OutputFiles(const std::string& folder) {
  std::vector<fs::path> files;
  for (const char* sub : {"general", "modflow"})
    for (const auto& e : fs::directory_iterator(folder + "/" + sub)) files.push_back(e.path());
  return files;
}

constexpr int kPlainRuns = 5, kPackedRuns = 3;

void ModelWriter(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0)), cols = static_cast<int>(state.range(1));
  const int lays = static_cast<int>(state.range(2)), steps = static_cast<int>(state.range(3));
  oxu::formats::set_compress_threads(static_cast<int>(state.range(4)));
  const std::string plainDir = TempFolder(), packedDir = TempFolder();
  if (plainDir.empty() || packedDir.empty()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  double meshMB = 0.0, meshS = 0.0;
  for (auto _ : state) {
    SyntheticModel plain(plainDir, rows, cols, lays, steps), packed(packedDir, rows, cols, lays, steps);
    packed.compress = true;
    {
      oxu::CellGrid g;
      g.nrow = rows, g.ncol = cols, g.nlay = lays;
      g.col_edges = plain.col_edges.data, g.row_edges = plain.row_edges.data;
      g.status = plain.ibound.data, g.status_cell = lays, g.status_layer = 1;
      g.status_count = static_cast<std::size_t>(plain.ibound.count());
      g.elev = plain.elevations.data, g.elev_cell = lays + 1, g.elev_surface = 1;
      g.elev_count = static_cast<std::size_t>(plain.elevations.count());
      oxu::NodeMesh mesh;
      const auto built = std::chrono::steady_clock::now();
      mesh.build(g);
      meshS = Seconds(built);
      meshMB = static_cast<double>(mesh.bytes()) / (1 << 20);
    }
    const double stepMB = static_cast<double>(plain.heads.size) * sizeof(float) / (1 << 20);

    std::fflush(stdout);
    const int saved = ::dup(1);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);  // the writer's progress lines

    const double baseMB = StatusMB("VmRSS:");
    SyncFolder(plainDir);
    ResetPeak();
    const double cpu0 = CpuSeconds();
    auto t0 = std::chrono::steady_clock::now();
    plain.write_to_OXU();
    std::fflush(stdout);
    const double plainS = Seconds(t0);
    const double plainCpuS = CpuSeconds() - cpu0;
    const double peakMB = StatusMB("VmHWM:");
    const auto files = OutputFiles(plainDir);

    // OXU_BENCH_PLAIN_ONLY leaves the compressed runs out (for quick looks at the plain goal).
    const bool packedToo = std::getenv("OXU_BENCH_PLAIN_ONLY") == nullptr;
    std::uintmax_t bytes = 0, packedBytes = 0, zlibBytes = 0;
    for (const auto& f : files) bytes += fs::file_size(f);
    // The compressed write against bare zlib on the plain write's files, in turn; before the
    // plain rounds, which leave the files with the bare write's bytes.
    // Each into folders of the plain write's names, emptied first.
    auto emptyPacked = [&] {
      for (const char* sub : {"general", "modflow"}) {
        fs::create_directories(fs::path(packedDir) / sub);
        for (const auto& e : fs::directory_iterator(fs::path(packedDir) / sub)) fs::remove(e.path());
      }
      SyncFolder(packedDir);
    };
    Paired packedRuns;
    for (int k = 0; packedToo && k < kPackedRuns; ++k)
      packedRuns.Round(
          [&] {
            emptyPacked();
            zlibBytes = 0;
            return BareZlib(files, packedDir, &zlibBytes);
          },
          [&] {
            emptyPacked();
            return Timed([&] {
              packed.write_to_OXU();
              std::fflush(stdout);
            });
          });
    // The plain write and the bare write in turn, kPlainRuns times: a run of well under a second
    // moves with whatever else the machine does (on a virtual machine, also with how much of the
    // memory it takes was handed back to the host). The first conversion of the process, slower
    // than the rest (its threads start, its memory is touched for the first time), is not one of
    // them. Each plain run writes into an empty folder again, as the first time (replacing the
    // files of an earlier conversion takes their removal on top).
    Paired plainRuns;
    for (int k = 0; k < kPlainRuns; ++k)
      plainRuns.Round([&] { return BareRewrite(files); },
                      [&] {
                        for (const auto& f : files) fs::remove(f);
                        SyncFolder(plainDir);
                        return Timed([&] {
                          plain.write_to_OXU();
                          std::fflush(stdout);
                        });
                      });
    ::dup2(saved, 1);
    ::close(saved);
    ::close(null);
    for (const auto& f : files) {
      const fs::path twin = fs::path(packedDir) / f.parent_path().filename() /
                            (f.extension() == ".eff" ? fs::path(f.filename()).replace_extension(".efz")
                             : f.extension() == ".dwr" ? fs::path(f.filename()).replace_extension(".dwz")
                                                       : f.filename());
      if (packedToo && fs::exists(twin)) packedBytes += fs::file_size(twin);
    }

    plainRuns.Report(state, "bare_write", "plain", "plain_ratio", true);
    state.counters["plain_cpu_s"] = plainCpuS;  // all threads, the first run
    state.counters["plain_first_s"] = plainS;
    packedRuns.Report(state, "bare_zlib9", "gzip", "gzip_ratio", true);
    state.counters["gzip_size_ratio"] =
        zlibBytes > 0 ? static_cast<double>(packedBytes) / static_cast<double>(zlibBytes) : 0.0;
    state.counters["compress_threads"] = oxu::formats::compress_threads();
    state.counters["output_MB"] = static_cast<double>(bytes) / (1 << 20);
    state.counters["mesh_MB"] = meshMB;
    state.counters["mesh_build_s"] = meshS;  // part of plain_s and gzip_s
    state.counters["step_MB"] = stepMB;
    state.counters["peak_above_model_MB"] = peakMB - baseMB;
    state.counters["memory_goal_MB"] = meshMB + 2 * stepMB;
  }
  for (const auto& d : {plainDir, packedDir}) fs::remove_all(d);
  oxu::formats::set_compress_threads(0);
}

}  // namespace

// OXU_BENCH_THREADS=n limits the threads that format and mesh to n (1: all on one thread).
const bool kThreadsSet = [] {
  const char* n = std::getenv("OXU_BENCH_THREADS");
  if (n == nullptr) return false;
  oxu::set_task_threads(std::atoi(n));
  oxu::formats::set_format_threads(std::atoi(n) - 1);
  if (const char* f = std::getenv("OXU_BENCH_FORMAT_THREADS")) oxu::formats::set_format_threads(std::atoi(f));
  return true;
}();

BENCHMARK(ModelWriter)
    ->Args({500, 500, 10, 20, 0})
    ->Args({100, 100, 10, 5, 0})
    ->Args({100, 100, 10, 5, 1})
    ->Args({100, 100, 10, 5, 2})
    ->Args({100, 100, 10, 5, 4})
    ->Args({100, 100, 10, 5, 8})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

BENCHMARK_MAIN();
