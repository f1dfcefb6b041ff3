// The MODFLOW builder on a generated 500 x 500 x 10 model of 100 time steps, converted with
// compression, beside the bare work in the same run: reading every input file with read() and
// compressing the conversion's output bytes with zlib at level 9 on one thread. Goals: on 8
// cores the conversion takes at most 0.2 times the bare work, its compressed bytes ("gzip_mb")
// at most 1.01 times zlib's ("zlib9_mb"), and its peak memory stays within the mesh plus two
// steps and the compressed pieces in flight (the "peak_mb" counter beside "mesh_mb" and
// "step_mb").
// OXU_BENCH_MODFLOW="layers,rows,columns,steps" sets another model size, and
// OXU_BENCH_COMPRESS_THREADS=n the compressing threads (default: the machine's processors).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "converters/formats/ParallelGzip.h"
#include "project/GMStoOXU.h"
#include "tools/project/ModflowModelFixture.h"

namespace {

struct Model {
  std::string folder, out;
  oxu::fixtures::ModflowModel model;
  bool ok = false;

  Model() {
    int nlay = 10, nrow = 500, ncol = 500, steps = 100;
    if (const char* size = std::getenv("OXU_BENCH_MODFLOW"))
      std::sscanf(size, "%d,%d,%d,%d", &nlay, &nrow, &ncol, &steps);
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/oxu-bench-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) return;
    folder = pattern;
    out = folder + "/out";
    std::filesystem::create_directory(out);
    model.folder = folder;
    model.nlay = nlay, model.nrow = nrow, model.ncol = ncol;
    model.periods = {{static_cast<double>(steps), steps}};
    ok = !oxu::fixtures::WriteModflowModel(model).empty() &&
         oxu::fixtures::WriteModflowTextProject(folder + "/site.gpr", {"model.mfs"});
  }
  ~Model() {
    std::error_code ec;
    if (!folder.empty()) std::filesystem::remove_all(folder, ec);
  }
};

Model& TheModel() {
  static Model m;
  return m;
}

double PeakMb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

void BM_ModflowConvertCompressed(benchmark::State& state) {
  Model& m = TheModel();
  if (!m.ok) {
    state.SkipWithError("the model could not be written");
    return;
  }
  const double before = PeakMb();
  if (const char* n = std::getenv("OXU_BENCH_COMPRESS_THREADS")) oxu::formats::set_compress_threads(std::atoi(n));
  for (auto _ : state) {
    GMStoOXU c;
    GMStoOXU_Set_Project(&c, (m.folder + "/site.gpr").c_str());
    c.set_destination(m.out.c_str());
    GMStoOXU_Object_Types(&c, 1, 0, 0, 0, 0, 0, 0, 0, 0);
    c.compress = true;
    c.parse_header();
  }
  const double cells = static_cast<double>(m.model.nlay) * m.model.nrow * m.model.ncol;
  const double nodes = 2.0 * m.model.nlay * (m.model.nrow + 1.0) * (m.model.ncol + 1.0);
  double packed = 0.0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(m.out))
    if (entry.is_regular_file()) packed += static_cast<double>(entry.file_size());
  state.counters["gzip_mb"] = packed / 1048576.0;
  state.counters["compress_threads"] = oxu::formats::compress_threads();
  state.counters["peak_mb"] = PeakMb();
  state.counters["peak_before_mb"] = before;
  // The mesh: node numbers, elevations, weight offsets and up to eight weights a node; a step:
  // heads, three face flows and storage per cell, plus one budget record read.
  state.counters["mesh_mb"] = nodes * (8 + 8 + 8 * 12) / 1048576.0;
  state.counters["step_mb"] = cells * (5 * 8 + 4) / 1048576.0;
}

// Reads every input file bare, then gives every output byte (unpacked first, untimed) to zlib at
// level 9; only the reading and the compressing are timed.
void BM_ModflowBareWork(benchmark::State& state) {
  Model& m = TheModel();
  if (!m.ok) {
    state.SkipWithError("the model could not be written");
    return;
  }
  std::vector<char> buffer(1 << 20), packed(1 << 21);
  for (auto _ : state) {
    double seconds = 0.0;
    auto timed = [&](auto work) {
      const auto t0 = std::chrono::steady_clock::now();
      work();
      seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };
    for (const char* ext : {".mfs", ".mfn", ".dis", ".ba6", ".hed", ".ccf"}) {
      timed([&] {
        const int fd = ::open((m.folder + "/model" + ext).c_str(), O_RDONLY);
        if (fd < 0) return;
        while (::read(fd, buffer.data(), buffer.size()) > 0) {
        }
        ::close(fd);
      });
    }
    long long outputs = 0, packedBytes = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m.out)) {
      if (!entry.is_regular_file()) continue;
      gzFile in = gzopen(entry.path().c_str(), "rb");
      if (in == nullptr) continue;
      z_stream z{};
      deflateInit(&z, 9);
      int n = 0;
      while ((n = gzread(in, buffer.data(), static_cast<unsigned>(buffer.size()))) > 0) {
        outputs += n;
        timed([&] {
          z.next_in = reinterpret_cast<Bytef*>(buffer.data());
          z.avail_in = static_cast<uInt>(n);
          while (z.avail_in > 0) {
            z.next_out = reinterpret_cast<Bytef*>(packed.data());
            z.avail_out = static_cast<uInt>(packed.size());
            deflate(&z, Z_NO_FLUSH);
            packedBytes += static_cast<long long>(packed.size() - z.avail_out);
          }
        });
      }
      timed([&] {
        int rc = Z_OK;
        do {
          z.next_out = reinterpret_cast<Bytef*>(packed.data());
          z.avail_out = static_cast<uInt>(packed.size());
          rc = deflate(&z, Z_FINISH);
          packedBytes += static_cast<long long>(packed.size() - z.avail_out);
        } while (rc == Z_OK);
        deflateEnd(&z);
      });
      gzclose(in);
    }
    state.SetIterationTime(seconds);
    state.counters["output_mb"] = static_cast<double>(outputs) / 1048576.0;
    // zlib's stream bytes; a gzip member adds 12 bytes of header and trailer a file.
    state.counters["zlib9_mb"] = static_cast<double>(packedBytes) / 1048576.0;
  }
}

}  // namespace

// The conversion runs first: the bare work compresses what it wrote.
BENCHMARK(BM_ModflowConvertCompressed)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_ModflowBareWork)->Iterations(1)->Unit(benchmark::kSecond)->UseManualTime();

BENCHMARK_MAIN();
