// Reading every record of a generated 1 GB binary head file through the checked record reader,
// beside a plain read() of the same file, the two in turn in every iteration. Goal: at most 1.2
// times the plain read (the counter `ratio`). OXU_BENCH_HEAD_MB sets another file size (in MiB).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "converters/modflow/BinaryRecords.h"

namespace {

constexpr int kCols = 1000;
constexpr int kRows = 500;
constexpr int kLayers = 4;

class HeadFile {
 public:
  HeadFile() {
    folder_ = oxu::bench::TempFolder();
    if (folder_.empty()) return;
    path_ = folder_ + "/heads.hds";
    const char* mb = std::getenv("OXU_BENCH_HEAD_MB");
    const long long bytes = (mb != nullptr ? std::atoll(mb) : 1024LL) << 20;
    const long long record = 44 + 4LL * kCols * kRows;
    const long long records = bytes / record < 1 ? 1 : bytes / record;
    FILE* f = std::fopen(path_.c_str(), "wb");
    if (f == nullptr) return;
    std::vector<float> values(static_cast<std::size_t>(kCols) * kRows, 1.5f);
    for (long long r = 0; r < records; ++r) {
      const int step = static_cast<int>(r / kLayers) + 1;
      const int header[2] = {step, 1};
      const float times[2] = {1.0f, static_cast<float>(step)};
      const int dims[3] = {kCols, kRows, static_cast<int>(r % kLayers) + 1};
      std::fwrite(header, 4, 2, f);
      std::fwrite(times, 4, 2, f);
      std::fwrite("            HEAD", 1, 16, f);
      std::fwrite(dims, 4, 3, f);
      std::fwrite(values.data(), 4, values.size(), f);
    }
    std::fclose(f);
    size_ = static_cast<long long>(records) * record;
  }
  ~HeadFile() {
    if (!path_.empty()) std::remove(path_.c_str());
    if (!folder_.empty()) ::rmdir(folder_.c_str());
  }
  const std::string& path() const { return path_; }
  long long size() const { return size_; }

 private:
  std::string folder_;
  std::string path_;
  long long size_ = 0;
};

HeadFile& file() {
  static HeadFile f;
  return f;
}

long long plain_read(std::vector<char>& buffer) {
  const int fd = ::open(file().path().c_str(), O_RDONLY);
  long long total = 0;
  for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) total += n;
  ::close(fd);
  return total;
}

// Every record through the reader; returns the records read.
long long head_records(std::vector<float>& values) {
  FILE* f = std::fopen(file().path().c_str(), "rb");
  oxu::bin::ArrayFile heads(f, oxu::bin::ArrayKind::Head, oxu::Reporter::console(), file().path());
  heads.set_grid({kCols, kRows, kLayers});
  long long records = 0;
  if (heads.detect()) {
    oxu::bin::ArrayHeader h;
    while (heads.next(h) && heads.read_values(values.data())) ++records;
  }
  std::fclose(f);
  return records;
}

// The plain read and the record reader in turn (which goes first alternates); the time shown is
// the reader's, `plain_ms` and `records_ms` the medians of each and `ratio` the median of the
// reader's time over the plain read's in the same iteration.
void BM_HeadRecordsOverPlainRead(benchmark::State& state) {
  file();
  std::vector<char> buffer(1 << 20);
  std::vector<float> values(static_cast<std::size_t>(kCols) * kRows);
  long long records = 0, total = 0;
  oxu::bench::Paired paired;
  for (auto _ : state) {
    state.SetIterationTime(paired.Round([&] { return oxu::bench::Timed([&] { total += plain_read(buffer); }); },
                                        [&] { return oxu::bench::Timed([&] { records = head_records(values); }); }));
    benchmark::DoNotOptimize(values.data());
  }
  benchmark::DoNotOptimize(total);
  state.SetBytesProcessed(state.iterations() * file().size());
  state.counters["records"] = static_cast<double>(records);
  paired.Report(state, "plain", "records");
}

BENCHMARK(BM_HeadRecordsOverPlainRead)->Unit(benchmark::kMillisecond)->MinTime(5)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
