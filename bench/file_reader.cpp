// Reading a generated text file of about 100 MB, plain and gzip-compressed: SkInputFile and
// SkFileReader line by line, SkFileReader word by word, each in turn with a bare gzgets loop over
// the same file in every iteration. The files are flushed to disk and read once before any
// timing, so every loop finds them in the page cache with no write-back going on. The counter
// `ratio` is the reader's time as a multiple of the bare loop's (SkInputFile::ReadLine's goal on
// the plain file: at most 1.3).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "foundation/SkFileReader.h"
#include "foundation/SkInputFile.h"

namespace {

constexpr unsigned kGzipBuffer = 1u << 17;

// The generated files, made once and removed at exit.
struct Fixture {
  std::string dir, plain, packed;
  long long bytes = 0;

  Fixture() {
    dir = oxu::bench::TempFolder();
    if (dir.empty()) std::abort();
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

// The bare loop: gzgets into a fixed buffer, with the reader's gzip buffer size.
long long gzgets_lines(const std::string& path) {
  static char buf[1 << 16];
  gzFile gz = gzopen(path.c_str(), "rb");
  gzbuffer(gz, kGzipBuffer);
  long long lines = 0;
  while (gzgets(gz, buf, sizeof buf) != nullptr) ++lines;
  gzclose(gz);
  return lines;
}

long long input_file_lines(const std::string& path) {
  SkInputFile in;
  in.Open(path.c_str());
  String line;
  long long lines = 0;
  while (!in.isEOF()) {
    in.ReadLine(line, true);
    ++lines;
  }
  benchmark::DoNotOptimize(line);
  return lines;
}

// SkFileReader line by line: a delimiter that never occurs, no comment skipping, no trimming.
long long reader_lines(const std::string& path) {
  const String none("\x01");
  SkFileReader r;
  r.Open(path.c_str());
  long long lines = 0;
  while (r.ReadLine(none, false, false, false) >= 0) ++lines;
  return lines;
}

// SkFileReader word by word, skipping comments and trimming; counts the words.
long long reader_words(const std::string& path) {
  const String delimiters("\r\n\t ,");
  SkFileReader r;
  r.Open(path.c_str());
  long long words = 0;
  for (int n; (n = r.ReadLine(delimiters, true, true, false)) >= 0;) words += n;
  return words;
}

// The bare gzgets loop and a reader's loop in turn over the same file (which goes first
// alternates); the time shown is the reader's, `gzgets_ms` and `reader_ms` the medians of each
// and `ratio` the median of the reader's time over the bare loop's in the same iteration.
void over_gzgets(benchmark::State& state, long long (*loop)(const std::string&), const char* counted) {
  const std::string& path = path_of(state);
  long long lines = 0, count = 0;
  oxu::bench::Paired paired;
  for (auto _ : state)
    state.SetIterationTime(paired.Round([&] { return oxu::bench::Timed([&] { lines = gzgets_lines(path); }); },
                                        [&] { return oxu::bench::Timed([&] { count = loop(path); }); }));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * fixture().bytes);
  state.counters["lines"] = static_cast<double>(lines);
  state.counters[counted] = static_cast<double>(count);
  state.SetLabel(state.range(0) ? "gzip" : "plain");
  paired.Report(state, "gzgets", "reader");
}

void BM_InputFileReadLine(benchmark::State& state) { over_gzgets(state, input_file_lines, "reader_lines"); }
void BM_ReaderLines(benchmark::State& state) { over_gzgets(state, reader_lines, "reader_lines"); }
void BM_ReaderWords(benchmark::State& state) { over_gzgets(state, reader_words, "words"); }

#define OXU_READ_BENCH(fn) BENCHMARK(fn)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2)->UseManualTime()
OXU_READ_BENCH(BM_InputFileReadLine);
OXU_READ_BENCH(BM_ReaderLines);
OXU_READ_BENCH(BM_ReaderWords);

}  // namespace

BENCHMARK_MAIN();
