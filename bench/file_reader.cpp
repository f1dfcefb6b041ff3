// Reading a generated text file of about 100 MB, plain and gzip-compressed: SkInputFile and
// SkFileReader line by line, SkFileReader word by word, next to a bare gzgets loop over the same
// files in the same run. The files are flushed to disk and read once before any timing, so
// every loop finds them in the page cache with no write-back going on; the benchmarks run five
// times in random order (so that all share the machine's load alike), and the run ends with
// each loop's best time as a multiple of the bare loop's on the same file.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "foundation/SkFileReader.h"
#include "foundation/SkInputFile.h"

namespace {

constexpr unsigned kGzipBuffer = 1u << 17;

// The generated files, made once and removed at exit.
struct Fixture {
  std::string dir, plain, packed;
  long long bytes = 0;

  Fixture() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/oxu-bench-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    dir = pattern;
    plain = dir + "/text.txt";
    packed = dir + "/text.txt.gz";

    // Lines like the converters' inputs: numbers, names, quoted words, comments, blank lines.
    std::string text;
    // OXU_BENCH_MB sets another size (for runs under a profiler).
    const char* mb = std::getenv("OXU_BENCH_MB");
    const std::size_t target = static_cast<std::size_t>(mb && std::atoi(mb) > 0 ? std::atoi(mb) : 100) << 20;
    text.reserve(target + 256);
    char line[256];
    unsigned seed = 12345;
    for (long n = 0; text.size() < target; ++n) {
      seed = seed * 1103515245u + 12345u;
      const unsigned r = seed >> 8;
      int len;
      if (n % 50 == 0)
        len = std::snprintf(line, sizeof line, "# block %ld of the generated data\n", n / 50);
      else if (n % 97 == 0)
        len = std::snprintf(line, sizeof line, "\n");
      else
        len = std::snprintf(line, sizeof line, "  %u.%03u, %u.%02u\t-%u.5 well_%u \"layer %u\" %u # %s\r\n",
                            r % 100000, r % 1000, (r >> 3) % 50000, r % 100, r % 700, r % 4096, r % 17,
                            r % 9, n % 3 ? "ok" : "check");
      text.append(line, static_cast<std::size_t>(len));
    }
    bytes = static_cast<long long>(text.size());
    FILE* f = std::fopen(plain.c_str(), "wb");
    if (f == nullptr || std::fwrite(text.data(), 1, text.size(), f) != text.size()) std::abort();
    std::fclose(f);
    gzFile gz = gzopen(packed.c_str(), "wb6");
    if (gz == nullptr) std::abort();
    for (std::size_t at = 0; at < text.size(); at += 1u << 24) {
      const std::size_t n = std::min<std::size_t>(1u << 24, text.size() - at);
      if (gzwrite(gz, text.data() + at, static_cast<unsigned>(n)) != static_cast<int>(n)) std::abort();
    }
    gzclose(gz);
    for (const std::string* file : {&plain, &packed}) settle(*file);
  }
  // Writes the file's pages to disk and reads it through once.
  static void settle(const std::string& file) {
    const int fd = ::open(file.c_str(), O_RDONLY);
    if (fd < 0 || ::fsync(fd) != 0) std::abort();
    static char chunk[1 << 16];
    while (::read(fd, chunk, sizeof chunk) > 0) {
    }
    ::close(fd);
  }
  ~Fixture() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

const Fixture& fixture() {
  static Fixture f;
  return f;
}

const std::string& path_of(const benchmark::State& state) {
  return state.range(0) ? fixture().packed : fixture().plain;
}

void finish(benchmark::State& state, long long lines) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * fixture().bytes);
  state.counters["lines"] = static_cast<double>(lines);
  state.SetLabel(state.range(0) ? "gzip" : "plain");
}

// The bare loop: gzgets into a fixed buffer, with the reader's gzip buffer size.
void BM_Gzgets(benchmark::State& state) {
  long long lines = 0;
  static char buf[1 << 16];
  for (auto _ : state) {
    gzFile gz = gzopen(path_of(state).c_str(), "rb");
    gzbuffer(gz, kGzipBuffer);
    lines = 0;
    while (gzgets(gz, buf, sizeof buf) != nullptr) ++lines;
    gzclose(gz);
    benchmark::DoNotOptimize(lines);
  }
  finish(state, lines);
}

void BM_InputFileReadLine(benchmark::State& state) {
  long long lines = 0;
  for (auto _ : state) {
    SkInputFile in;
    in.Open(path_of(state).c_str());
    String line;
    lines = 0;
    while (!in.isEOF()) {
      in.ReadLine(line, true);
      ++lines;
    }
    benchmark::DoNotOptimize(line);
  }
  finish(state, lines);
}

// SkFileReader line by line: a delimiter that never occurs, no comment skipping, no trimming.
void BM_ReaderLines(benchmark::State& state) {
  long long lines = 0;
  const String none("\x01");
  for (auto _ : state) {
    SkFileReader r;
    r.Open(path_of(state).c_str());
    lines = 0;
    while (r.ReadLine(none, false, false, false) >= 0) ++lines;
  }
  finish(state, lines);
}

// SkFileReader word by word, skipping comments and trimming.
void BM_ReaderWords(benchmark::State& state) {
  long long lines = 0, words = 0;
  const String delimiters("\r\n\t ,");
  for (auto _ : state) {
    SkFileReader r;
    r.Open(path_of(state).c_str());
    lines = words = 0;
    for (int n; (n = r.ReadLine(delimiters, true, true, false)) >= 0;) {
      ++lines;
      words += n;
    }
  }
  state.counters["words"] = static_cast<double>(words);
  finish(state, lines);
}

#define OXU_READ_BENCH(fn) BENCHMARK(fn)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(0.5)->UseRealTime()
OXU_READ_BENCH(BM_Gzgets);
OXU_READ_BENCH(BM_InputFileReadLine);
OXU_READ_BENCH(BM_ReaderLines);
OXU_READ_BENCH(BM_ReaderWords);

// The console report, then each loop's best real time over the repetitions as a multiple of
// the bare loop's on the same file.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const std::pair<std::string, std::string> key(run.run_name.function_name, run.run_name.args);
      const double t = run.GetAdjustedRealTime();
      auto found = best.find(key);
      if (found == best.end())
        best.emplace(key, t);
      else
        found->second = std::min(found->second, t);
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& [key, t] : best) {
      const auto bare = best.find({"BM_Gzgets", key.second});
      if (key.first == "BM_Gzgets" || bare == best.end() || bare->second <= 0) continue;
      std::printf("%-22s %-5s best %8.1f ms = %.2f x the bare loop (%.1f ms)\n", key.first.c_str(),
                  key.second == "0" ? "plain" : "gzip", t, t / bare->second, bare->second);
    }
  }

 private:
  std::map<std::pair<std::string, std::string>, double> best;
};

}  // namespace

int main(int argc, char** argv) {
  // Five repetitions in random order unless the command line says otherwise.
  std::vector<char*> args(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  char repetitions[] = "--benchmark_repetitions=5";
  args.insert(args.begin() + 1, {interleave, repetitions});
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  fixture();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
