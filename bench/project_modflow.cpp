// The MODFLOW builder on a generated 500 x 500 x 10 model of 100 time steps, converted plain and
// with compression, each against the bare work on the same bytes, the conversion and its anchor
// in turn a few times in the same run (OXU_BENCH_ROUNDS, 3 by default): every input file read
// with read(), then the plain conversion's output compressed with zlib at level 9 on one thread
// (the compressed anchor) or its files written again in their place with write(), as many bytes
// each (the plain anchor, BareRewrite). Every timed run starts after the file system's dirty
// pages are written out. Goals: plain at most 1.5 times its anchor; compressed on 8 cores at most
// 0.2 times its anchor and at most 1.01 times zlib's bytes; peak memory of either conversion
// within the mesh plus two steps and the compressed pieces in flight above what the process held
// before it. Counters: the medians of each side's times in seconds (plain_s, bare_read_write_s,
// gzip_s, bare_read_zlib9_s), the medians of the rounds' ratios (plain_ratio, gzip_ratio), the
// bytes' ratio (gzip_size_ratio) and the memory in MB.
//
// Arguments: layers, rows, columns, steps and the compressing threads (0: the machine's
// processors). The full-size model runs with the default threads; a model of 20 steps runs at 1,
// 2, 4 and 8 threads for the scaling (its plain runs are made once and kept; its compressed runs
// one round each).
// OXU_BENCH_MODFLOW="layers,rows,columns,steps" runs that model alone, with the default threads.
// Run only the scaling: --benchmark_filter='ProjectModflow/10/500/500/20'
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "bench/bench_util.h"
#include "converters/formats/ParallelGzip.h"
#include "project/GMStoOXU.h"
#include "tools/project/ModflowModelFixture.h"

namespace {

using namespace oxu::bench;
namespace fs = std::filesystem;

std::vector<fs::path> FilesUnder(const std::string& folder) {
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file()) files.push_back(e.path());
  return files;
}

std::uintmax_t BytesUnder(const std::string& folder) {
  std::uintmax_t bytes = 0;
  for (const auto& f : FilesUnder(folder)) bytes += fs::file_size(f);
  return bytes;
}

// OXU_BENCH_PLAIN_ONLY leaves the compressed runs out (for quick looks at the plain goal).
bool PackedToo() { return std::getenv("OXU_BENCH_PLAIN_ONLY") == nullptr; }

// The rounds of each conversion against its anchor (OXU_BENCH_ROUNDS; by default 3, and 1 for
// the compressed runs at a chosen number of threads, which show the scaling and carry no goal).
int Rounds(int byDefault = 3) {
  const char* n = std::getenv("OXU_BENCH_ROUNDS");
  return n != nullptr && std::atoi(n) > 0 ? std::atoi(n) : byDefault;
}

// The generated model, its project and the plain conversion's results with their anchors, made
// once a model size and kept while the benchmark runs its thread counts.
struct Model {
  std::string folder, plain_out;
  oxu::fixtures::ModflowModel model;
  bool ok = false;
  double plain_peak_mb = 0;
  std::uintmax_t plain_bytes = 0;
  double mesh_mb = 0, step_mb = 0;

  Model(int nlay, int nrow, int ncol, int steps) {
    folder = TempFolder();
    if (folder.empty()) return;
    plain_out = folder + "/plain";
    fs::create_directory(plain_out);
    model.folder = folder;
    model.nlay = nlay, model.nrow = nrow, model.ncol = ncol;
    model.periods = {{static_cast<double>(steps), steps}};
    ok = !oxu::fixtures::WriteModflowModel(model).empty() &&
         oxu::fixtures::WriteModflowTextProject(folder + "/site.gpr", {"model.mfs"});
    const double cells = static_cast<double>(nlay) * nrow * ncol;
    const double nodes = 2.0 * nlay * (nrow + 1.0) * (ncol + 1.0);
    // The mesh: node numbers, elevations, weight offsets and up to eight weights a node; a step:
    // heads, three face flows and storage per cell, plus one budget record read.
    mesh_mb = nodes * (8 + 8 + 8 * 12) / 1048576.0;
    step_mb = cells * (5 * 8 + 4) / 1048576.0;
  }
  ~Model() {
    std::error_code ec;
    if (!folder.empty()) fs::remove_all(folder, ec);
  }

  // Converts the project into `out`; returns the seconds and sets the peak memory above `base`.
  double Convert(const std::string& out, bool compress, double* peak_above_mb) {
    fs::remove_all(out);
    fs::create_directory(out);
    SyncFolder(folder);
    const double base = StatusMB("VmRSS:");
    ResetPeak();
    std::fflush(stdout);
    const int saved = ::dup(1), null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);  // the converter's status lines
    const auto t0 = std::chrono::steady_clock::now();
    {
      GMStoOXU c;
      GMStoOXU_Set_Project(&c, (folder + "/site.gpr").c_str());
      c.set_destination(out.c_str());
      GMStoOXU_Object_Types(&c, 1, 0, 0, 0, 0, 0, 0, 0, 0);
      c.compress = compress;
      c.parse_header();
    }
    std::fflush(stdout);
    const double s = Seconds(t0);
    ::dup2(saved, 1);
    ::close(saved);
    ::close(null);
    *peak_above_mb = StatusMB("VmHWM:") - base;
    return s;
  }

  // Every input file read bare with read().
  double ReadInputs() const {
    std::vector<char> buffer(1 << 20);
    const auto t0 = std::chrono::steady_clock::now();
    for (const char* ext : {".mfs", ".mfn", ".dis", ".ba6", ".hed", ".ccf"}) {
      const int fd = ::open((folder + "/model" + ext).c_str(), O_RDONLY);
      if (fd < 0) continue;
      while (::read(fd, buffer.data(), buffer.size()) > 0) {
      }
      ::close(fd);
    }
    return Seconds(t0);
  }

  // The plain conversion against its anchor, every input file read bare and then its files
  // written again bare (BareRewrite), the two in turn Rounds() times: `plain` holds their medians
  // and the median ratio. The first conversion (its files and its peak memory) goes before: the
  // anchor writes the files it leaves. The files are left with the conversion's own bytes, which
  // the compressed runs' anchor compresses.
  void Plain() {
    Convert(plain_out, false, &plain_peak_mb);
    const auto files = FilesUnder(plain_out);
    plain_bytes = BytesUnder(plain_out);
    bool bare_bytes = false;
    for (int k = 0; k < Rounds(); ++k)
      plain.Round(
          [&] {
            SyncFolder(folder);
            const double read = ReadInputs();
            bare_bytes = true;
            return read + BareRewrite(files);
          },
          [&] {
            double peak = 0.0;
            const double s = Convert(plain_out, false, &peak);
            plain_peak_mb = std::max(plain_peak_mb, peak);
            bare_bytes = false;
            return s;
          });
    double peak = 0.0;
    if (bare_bytes) Convert(plain_out, false, &peak);
  }
  oxu::bench::Paired plain;
};

Model& TheModel(int nlay, int nrow, int ncol, int steps) {
  static std::map<std::tuple<int, int, int, int>, Model> models;
  auto key = std::make_tuple(nlay, nrow, ncol, steps);
  auto it = models.find(key);
  if (it == models.end()) {
    it = models.emplace(std::piecewise_construct, std::forward_as_tuple(key),
                        std::forward_as_tuple(nlay, nrow, ncol, steps)).first;
    if (it->second.ok) it->second.Plain();
  }
  return it->second;
}

void ProjectModflow(benchmark::State& state) {
  Model& m = TheModel(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                      static_cast<int>(state.range(2)), static_cast<int>(state.range(3)));
  if (!m.ok) {
    state.SkipWithError("the model could not be written");
    return;
  }
  oxu::formats::set_compress_threads(static_cast<int>(state.range(4)));
  const std::string packed_out = m.folder + "/packed";
  const auto files = FilesUnder(m.plain_out);
  for (auto _ : state) {
    // The compressed conversion against every input file read bare and the plain conversion's
    // files compressed bare with zlib, in turn.
    oxu::bench::Paired packed;
    double peak = 0.0, packed_bytes = 0.0;
    std::uintmax_t zlib_bytes = 0;
    const int rounds = Rounds(state.range(4) == 0 ? 3 : 1);
    for (int k = 0; PackedToo() && k < rounds; ++k)
      packed.Round(
          [&] {
            SyncFolder(m.folder);
            const double read = m.ReadInputs();
            SyncFolder(m.folder);
            zlib_bytes = 0;
            return read + BareZlib(files, "", &zlib_bytes);
          },
          [&] {
            double p = 0.0;
            const double s = m.Convert(packed_out, true, &p);
            peak = std::max(peak, p);
            packed_bytes = static_cast<double>(BytesUnder(packed_out));
            return s;
          });
    m.plain.Report(state, "bare_read_write", "plain", "plain_ratio", true);
    packed.Report(state, "bare_read_zlib9", "gzip", "gzip_ratio", true);
    state.counters["gzip_size_ratio"] = zlib_bytes > 0 ? packed_bytes / static_cast<double>(zlib_bytes) : 0.0;
    state.counters["compress_threads"] = oxu::formats::compress_threads();
    state.counters["output_MB"] = static_cast<double>(m.plain_bytes) / 1048576.0;
    state.counters["mesh_MB"] = m.mesh_mb;
    state.counters["step_MB"] = m.step_mb;
    state.counters["memory_goal_MB"] = m.mesh_mb + 2 * m.step_mb;
    state.counters["plain_peak_MB"] = m.plain_peak_mb;
    state.counters["gzip_peak_MB"] = peak;
  }
  fs::remove_all(packed_out);
  oxu::formats::set_compress_threads(0);
}

}  // namespace

int main(int argc, char** argv) {
  auto* b = benchmark::RegisterBenchmark("ProjectModflow", ProjectModflow);
  int nlay = 0, nrow = 0, ncol = 0, steps = 0;
  if (const char* size = std::getenv("OXU_BENCH_MODFLOW");
      size != nullptr && std::sscanf(size, "%d,%d,%d,%d", &nlay, &nrow, &ncol, &steps) == 4) {
    b->Args({nlay, nrow, ncol, steps, 0});
  } else {
    b->Args({10, 500, 500, 100, 0});
    for (int threads : {1, 2, 4, 8}) b->Args({10, 500, 500, 20, threads});
  }
  b->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
