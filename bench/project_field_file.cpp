// Writing a MODFLOW step field file of 10^6 nodes (and 5 * 10^5 cells), plain and compressed,
// beside writing the same bytes with write() and compressing them with zlib at level 9, the
// writer and its anchor in turn in every iteration. Goals (the counter `ratio`): plain at most 2
// times the bare write; compressed at most 1.1 times the bare zlib run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "converters/formats/FieldFile.h"

namespace {

using oxu::formats::FieldFileWriter;
using oxu::formats::ModflowStepFile;

constexpr int kNodes = 1000000;
constexpr int kCells = kNodes / 2;

struct Model {
  std::vector<double> heads, cells;
  std::vector<int> materials;
  ModflowStepFile file;
  std::string folder, bytes;

  Model() {
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> head(80.0, 120.0), flow(-50.0, 50.0);
    heads.resize(kNodes);
    for (double& h : heads) h = head(rng);
    cells.resize(static_cast<std::size_t>(kCells) * 6);
    for (std::size_t c = 0; c < cells.size(); c += 6) {
      cells[c] = head(rng);
      cells[c + 1] = flow(rng);
      cells[c + 2] = flow(rng);
      cells[c + 3] = flow(rng);
      cells[c + 4] = 100.0 - static_cast<double>(c % 7);
      cells[c + 5] = 50.0 - static_cast<double>(c % 5);
    }
    materials.assign(kCells, 2);
    file.units = "ft";
    file.porosityName = "MOD_bench.por";
    file.nnodes = kNodes;
    file.activePerLayer = {kCells / 2, kCells / 2};
    file.nodeHeads = heads;
    file.cellValues = cells;
    file.materials = materials;
    file.ncells = kCells;

    folder = oxu::bench::TempFolder();
    FieldFileWriter out;
    out.open(folder + "/ref.eff", false);
    write_modflow_step(out, file);
    out.close();
    FILE* f = std::fopen((folder + "/ref.eff").c_str(), "rb");
    if (f != nullptr) {
      char buf[1 << 16];
      std::size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
      std::fclose(f);
    }
  }
  ~Model() {
    for (const char* name : {"/ref.eff", "/plain.eff", "/packed.efz", "/bare.eff", "/bare.efz"})
      std::remove((folder + name).c_str());
    ::rmdir(folder.c_str());
  }
};

Model& model() {
  static Model m;
  return m;
}

void WriteField(const std::string& path, bool compressed) {
  FieldFileWriter out;
  out.open(path, compressed);
  write_modflow_step(out, model().file);
  out.close();
}

// The writer's bytes with write() alone.
void BareWrite(const std::string& path) {
  const std::string& bytes = model().bytes;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::size_t done = 0;
  while (fd >= 0 && done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  if (fd >= 0) ::close(fd);
}

// The writer's bytes compressed with zlib at level 9 in one piece and written.
void BareZlib9(const std::string& path, std::vector<unsigned char>& out) {
  std::string& bytes = model().bytes;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  z.next_in = reinterpret_cast<Bytef*>(bytes.data());
  z.avail_in = static_cast<uInt>(bytes.size());
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    rc = deflate(&z, Z_FINISH);
    if (fd >= 0 && ::write(fd, out.data(), out.size() - z.avail_out) < 0) break;
    if (rc != Z_OK && rc != Z_STREAM_END) break;
  }
  deflateEnd(&z);
  if (fd >= 0) ::close(fd);
}

// The anchor and the writer in turn (which goes first alternates); the time shown is the
// writer's, the counters the medians of each side and `ratio` the median of the writer's time
// over the anchor's in the same iteration.
void BM_FieldFilePlainOverBareWrite(benchmark::State& state) {
  Model& m = model();
  oxu::bench::Paired paired;
  for (auto _ : state)
    state.SetIterationTime(
        paired.Round([&] { return oxu::bench::Timed([&] { BareWrite(m.folder + "/bare.eff"); }); },
                     [&] { return oxu::bench::Timed([&] { WriteField(m.folder + "/plain.eff", false); }); }));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(m.bytes.size()));
  paired.Report(state, "bare_write", "plain");
}

void BM_FieldFileCompressedOverBareZlib9(benchmark::State& state) {
  Model& m = model();
  std::vector<unsigned char> out(1 << 16);
  oxu::bench::Paired paired;
  for (auto _ : state)
    state.SetIterationTime(
        paired.Round([&] { return oxu::bench::Timed([&] { BareZlib9(m.folder + "/bare.efz", out); }); },
                     [&] { return oxu::bench::Timed([&] { WriteField(m.folder + "/packed.efz", true); }); }));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(m.bytes.size()));
  paired.Report(state, "bare_zlib9", "compressed");
}

}  // namespace

BENCHMARK(BM_FieldFilePlainOverBareWrite)->Unit(benchmark::kMillisecond)->Iterations(7)->UseManualTime();
BENCHMARK(BM_FieldFileCompressedOverBareZlib9)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

BENCHMARK_MAIN();
