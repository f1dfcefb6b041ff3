// Decoding GFA records from generated files of 10 and 100 MB, plain and gzip, each beside the
// bare cost of reading the same bytes (read for plain, gzread for gzip), the two in turn in every
// iteration: the counter `ratio` is the decoding's time over the bare read's.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "flipbook/gfa_record.h"
#include "flipbook/gfa_stream.h"
#include "tools/gfa/gfa_fixture.h"

namespace {

struct Files {
  std::string plain, packed;
  size_t bytes = 0;
};

// Generated once per size for the whole run, in a private temporary folder.
const Files& files(int megabytes) {
  static std::map<int, Files> made;
  static std::string dir;
  auto it = made.find(megabytes);
  if (it != made.end()) return it->second;
  if (dir.empty()) {
    char tmpl[] = "/tmp/gfa-bench-XXXXXX";
    dir = mkdtemp(tmpl);
    std::atexit([] { std::system(("rm -rf '" + dir + "'").c_str()); });
    oxu::bench::RemoveWhenGone(dir);
  }
  Files f;
  std::string body = gfafix::record_stream(size_t(megabytes) << 20);
  f.bytes = body.size();
  f.plain = dir + "/plain-" + std::to_string(megabytes);
  f.packed = dir + "/packed-" + std::to_string(megabytes);
  gfafix::write_file(f.plain, body);
  gfafix::write_file(f.packed, gfafix::gzip(body));
  return made[megabytes] = f;
}

long decode(const Files& f, bool packed) {
  GFAFile file;
  file.Open((packed ? f.packed : f.plain).c_str(), 0, packed ? 1 : 0);
  long records = 0;
  while (GFAobj* obj = GFAunserialize_obj(file.stream, 0, 10)) {
    ++records;
    GFAdestroy_obj(obj);
  }
  return records;
}

// The bare cost of the same bytes: read() of the plain file, gzread() of the packed one.
void read_bare(const Files& f, bool packed, std::vector<char>& buf) {
  if (packed) {
    gzFile g = gzopen(f.packed.c_str(), "rb");
    while (gzread(g, buf.data(), unsigned(buf.size())) > 0) {
    }
    gzclose(g);
    return;
  }
  int fd = ::open(f.plain.c_str(), O_RDONLY);
  while (::read(fd, buf.data(), buf.size()) > 0) {
  }
  ::close(fd);
}

// The bare read and the decoding in turn (which goes first alternates); the time shown is the
// decoding's, `bare_ms` and `decode_ms` the medians of each and `ratio` the median of the
// decoding's time over the bare read's in the same iteration.
void decode_over_bare(benchmark::State& state, bool packed) {
  const Files& f = files(int(state.range(0)));
  std::vector<char> buf(1 << 20);
  long records = 0;
  oxu::bench::Paired paired;
  for (auto _ : state)
    state.SetIterationTime(paired.Round([&] { return oxu::bench::Timed([&] { read_bare(f, packed, buf); }); },
                                        [&] { return oxu::bench::Timed([&] { records = decode(f, packed); }); }));
  benchmark::DoNotOptimize(records);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.bytes));
  paired.Report(state, "bare", "decode");
}

void BM_DecodePlainOverRead(benchmark::State& state) { decode_over_bare(state, false); }
void BM_DecodeGzipOverGzread(benchmark::State& state) { decode_over_bare(state, true); }

}  // namespace

// Refusing every damaged record of the fixture tool's count-bomb table, one after another: the
// time for the whole table (the goal is well under 100 ms per record).
void BM_RefuseCountBombs(benchmark::State& state) {
  static std::vector<std::string> paths;
  if (paths.empty()) {
    static std::string dir;
    char tmpl[] = "/tmp/gfa-bombs-XXXXXX";
    dir = mkdtemp(tmpl);
    std::atexit([] { std::system(("rm -rf '" + dir + "'").c_str()); });
    oxu::bench::RemoveWhenGone(dir);
    int i = 0;
    for (const gfafix::Bomb& bomb : gfafix::count_bombs()) {
      paths.push_back(dir + "/bomb-" + std::to_string(i++));
      gfafix::write_file(paths.back(), bomb.bytes);
    }
  }
  // The refusals' messages go to standard error: keep them out of the report.
  const int saved = dup(2);
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, 2);
  for (auto _ : state) {
    for (const std::string& p : paths) {
      const int fd = open(p.c_str(), O_RDONLY);
      GFAunixio* s = GFAunixio_create(fd);
      GFAobj* obj = GFAunserialize_obj(s, 0, 10);
      benchmark::DoNotOptimize(obj);
      GFAdestroy_obj(obj);
      GFAunixio_destroy(s);
      close(fd);
    }
  }
  dup2(saved, 2);
  close(saved);
  close(null);
  state.counters["records"] = double(paths.size());
}

BENCHMARK(BM_RefuseCountBombs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePlainOverRead)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->MinTime(3)->UseManualTime();
BENCHMARK(BM_DecodeGzipOverGzread)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->MinTime(3)->UseManualTime();

BENCHMARK_MAIN();
