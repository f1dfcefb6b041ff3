// Reading every time step of a generated binary head file (1 GB) and its compact budget file
// through the converter's first passes and per-step readers, beside a plain read() of the same
// files in the same run. Goals: at most 1.2 times the plain read, and the cost per step flat as
// the number of steps grows (the same grid with a tenth of the steps runs beside it).
// BM_ConverterOverPlainRead and BM_PerStepFullOverTenth time both sides in turn within each
// iteration and report the median of their ratios, so that a change of the machine's load
// between benchmarks does not enter it.
// OXU_BENCH_HEAD_MB sets another head file size (in MiB).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "converters/ConverterFactory.h"
#include "foundation/ParallelTasks.h"

namespace {

constexpr int kCols = 200;
constexpr int kRows = 125;
constexpr int kLayers = 10;
constexpr int kPlane = kCols * kRows;
constexpr int kCells = kPlane * kLayers;

void put_int(FILE* f, int v) { std::fwrite(&v, 4, 1, f); }
void put_float(FILE* f, float v) { std::fwrite(&v, 4, 1, f); }
void put_label(FILE* f, const char* text) {
  char label[17];
  std::snprintf(label, sizeof label, "%16s", text);
  std::fwrite(label, 1, 16, f);
}

// A head file and a budget file of `steps` time steps in one stress period.
class ResultFiles {
 public:
  explicit ResultFiles(int steps) : steps_(steps) {
    folder_ = oxu::bench::TempFolder();
    if (folder_.empty()) return;
    heads_ = folder_ + "/m.hds";
    budget_ = folder_ + "/m.cbb";
    FILE* h = std::fopen(heads_.c_str(), "wb");
    FILE* b = std::fopen(budget_.c_str(), "wb");
    if (h == nullptr || b == nullptr) return;
    std::vector<float> values(kCells);
    for (int n = 0; n < kCells; ++n) values[n] = 10.0f + static_cast<float>(n % 97);
    for (int s = 1; s <= steps; ++s) {
      for (int l = 1; l <= kLayers; ++l) {
        put_int(h, s);
        put_int(h, 1);
        put_float(h, static_cast<float>(s));
        put_float(h, static_cast<float>(s));
        put_label(h, "HEAD");
        put_int(h, kCols);
        put_int(h, kRows);
        put_int(h, l);
        std::fwrite(values.data() + (l - 1) * kPlane, 4, kPlane, h);
      }
      auto header = [&](const char* label, int itype) {
        put_int(b, s);
        put_int(b, 1);
        put_label(b, label);
        put_int(b, kCols);
        put_int(b, kRows);
        put_int(b, -kLayers);
        put_int(b, itype);
        for (int i = 0; i < 3; ++i) put_float(b, static_cast<float>(s));
      };
      for (const char* label : {"FLOW RIGHT FACE", "FLOW FRONT FACE", "FLOW LOWER FACE", "STORAGE"}) {
        header(label, 1);
        std::fwrite(values.data(), 4, kCells, b);
      }
      header("CONSTANT HEAD", 2);
      put_int(b, 100);
      for (int e = 0; e < 100; ++e) put_int(b, e * 97 + 1), put_float(b, 1.0f);
      header("WELLS", 5);
      put_int(b, 1);
      put_int(b, 50);
      for (int e = 0; e < 50; ++e) put_int(b, e * 31 + 1), put_float(b, 2.0f);
      header("RECHARGE", 3);
      for (int n = 0; n < kPlane; ++n) put_int(b, 1);
      std::fwrite(values.data(), 4, kPlane, b);
    }
    // On disc before any timing: write-back running beside a timed read would slow it.
    std::fflush(h);
    std::fflush(b);
    ::fsync(::fileno(h));
    ::fsync(::fileno(b));
    std::fclose(h);
    std::fclose(b);
    bytes_ = file_size(heads_) + file_size(budget_);
  }
  ~ResultFiles() {
    std::remove(heads_.c_str());
    std::remove(budget_.c_str());
    if (!folder_.empty()) ::rmdir(folder_.c_str());
  }
  static long long file_size(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return 0;
    std::fseek(f, 0, SEEK_END);
    const long long n = ftello(f);
    std::fclose(f);
    return n;
  }
  int steps_;
  std::string folder_, heads_, budget_;
  long long bytes_ = 0;
};

int steps_for(int tenth) {
  const char* mb = std::getenv("OXU_BENCH_HEAD_MB");
  const long long bytes = (mb != nullptr ? std::atoll(mb) : 1024LL) << 20;
  const long long step = static_cast<long long>(kLayers) * (44 + 4LL * kPlane);
  const long long steps = bytes / step / (tenth ? 10 : 1);
  return steps < 1 ? 1 : static_cast<int>(steps);
}

ResultFiles& files(int tenth) {
  static std::map<int, std::unique_ptr<ResultFiles>> made;
  auto& f = made[tenth];
  if (!f) f = std::make_unique<ResultFiles>(steps_for(tenth));
  return *f;
}

// The trace lines of the readers go to /dev/null while they run.
class QuietStdout {
 public:
  QuietStdout() {
    std::fflush(stdout);
    saved_ = ::dup(1);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::close(null);
  }
  ~QuietStdout() {
    std::fflush(stdout);
    ::dup2(saved_, 1);
    ::close(saved_);
  }

 private:
  int saved_;
};

// Reads both files whole, a megabyte at a time, into one buffer.
long long plain_read(const ResultFiles& f, std::vector<char>& buffer) {
  long long total = 0;
  for (const std::string* path : {&f.heads_, &f.budget_}) {
    const int fd = ::open(path->c_str(), O_RDONLY);
    for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) total += n;
    ::close(fd);
  }
  return total;
}

// A converter set up for the files as the project reader would leave it. The output arrays are
// the caller's and serve every step: made here, as the plain read's buffer is made before it
// runs (memory touched for the first time costs a page fault per page, a cost of the run and not
// of the steps).
std::unique_ptr<ConverterFactory> converter_for(const ResultFiles& f) {
  auto c = std::make_unique<ConverterFactory>();
  c->nlay = kLayers;
  c->nrow = kRows;
  c->ncol = kCols;
  c->nper = 1;
  c->total_steps = f.steps_;
  c->step_times.SetDimensions(1, f.steps_, 1, 1, -1.0);
  c->elevations.SetDimensions(kPlane, 1, 1, kLayers + 1, 0.0);
  c->out_head_nodes = c->out_ccf_cells = c->out_flow_data = true;
  c->heads.set_size(kCells, 0.0f);
  c->face_flows.SetDimensions(kCells, 1, 1, 3, 0.0f);
  c->storage.set_size(kCells, 0.0f);
  c->head_unit = 30;
  c->budget_unit = 31;
  c->unit_files[30] = std::fopen(f.heads_.c_str(), "rb");
  c->unit_files[31] = std::fopen(f.budget_.c_str(), "rb");
  return c;
}

// The converter's first passes over both files, then every step.
double convert_all(ConverterFactory& c, int steps) {
  double checksum = 0.0;
  c.parseHED_datapos();
  c.parseCCF_datapos();
  for (int s = 0; s < steps; ++s) {
    c.current_time = c.step_times(0, s, 0, 0);
    c.parseHED_data();
    c.parseCCF_data();
    checksum += c.heads[s % kCells] + c.face_flows(s % kCells, 0, 0, 0);
  }
  return checksum;
}

void set_counters(benchmark::State& state, const ResultFiles& f) {
  state.SetBytesProcessed(state.iterations() * f.bytes_);
  state.counters["per_step"] = benchmark::Counter(f.steps_, benchmark::Counter::kIsIterationInvariantRate |
                                                                benchmark::Counter::kInvert);
}

void BM_PlainRead(benchmark::State& state) {
  ResultFiles& f = files(static_cast<int>(state.range(0)));
  std::vector<char> buffer(1 << 20);
  for (auto _ : state) benchmark::DoNotOptimize(plain_read(f, buffer));
  set_counters(state, f);
}

void BM_ConverterAllSteps(benchmark::State& state) {
  ResultFiles& f = files(static_cast<int>(state.range(0)));
  double checksum = 0.0;
  for (auto _ : state) {
    // The grid is the project reader's work: not timed.
    state.PauseTiming();
    QuietStdout quiet;
    std::unique_ptr<ConverterFactory> c = converter_for(f);
    state.ResumeTiming();
    checksum += convert_all(*c, f.steps_);
    state.PauseTiming();
    c.reset();
    state.ResumeTiming();
  }
  benchmark::DoNotOptimize(checksum);
  set_counters(state, f);
}

// The plain read and the converter in turn (which one goes first alternates), each timed alone;
// the time shown is the converter's, `plain_ms` and `converter_ms` the medians of each and
// `ratio` the median of the converter's time over the plain read's in the same iteration.
void BM_ConverterOverPlainRead(benchmark::State& state) {
  ResultFiles& f = files(static_cast<int>(state.range(0)));
  std::vector<char> buffer(1 << 20);
  double checksum = 0.0;
  long long total = 0;
  oxu::bench::Paired paired;
  for (auto _ : state) {
    std::unique_ptr<ConverterFactory> c;
    {
      QuietStdout quiet;
      c = converter_for(f);
    }
    const double took = paired.Round([&] { return oxu::bench::Timed([&] { total += plain_read(f, buffer); }); },
                                     [&] {
                                       QuietStdout quiet;
                                       return oxu::bench::Timed([&] { checksum += convert_all(*c, f.steps_); });
                                     });
    {
      QuietStdout quiet;
      c.reset();
    }
    state.SetIterationTime(took);
  }
  benchmark::DoNotOptimize(checksum);
  benchmark::DoNotOptimize(total);
  set_counters(state, f);
  paired.Report(state, "plain", "converter");
}

// The flat cost per step: the converter over the files of a tenth of the steps and over the full
// files in turn; `tenth_step_ms` and `full_step_ms` are the medians of each run's time per step
// and `ratio` the median of the full files' over the tenth's in the same iteration (goal: 1).
void BM_PerStepFullOverTenth(benchmark::State& state) {
  ResultFiles& full = files(0);
  ResultFiles& tenth = files(1);
  double checksum = 0.0;
  oxu::bench::Paired paired;
  auto per_step = [&](ResultFiles& f) {
    std::unique_ptr<ConverterFactory> c;
    QuietStdout quiet;
    c = converter_for(f);
    const double seconds = oxu::bench::Timed([&] { checksum += convert_all(*c, f.steps_); });
    c.reset();
    return seconds / f.steps_;
  };
  for (auto _ : state) {
    const double took = paired.Round([&] { return per_step(tenth); }, [&] { return per_step(full); });
    state.SetIterationTime(took * full.steps_);
  }
  benchmark::DoNotOptimize(checksum);
  paired.Report(state, "tenth_step", "full_step");
}

// OXU_BENCH_THREADS=n limits the threads that read parts of a step to n (1: one thread).
const bool kThreadsSet = [] {
  const char* n = std::getenv("OXU_BENCH_THREADS");
  if (n != nullptr) oxu::set_task_threads(std::atoi(n));
  return n != nullptr;
}();

// Argument 0: the 1 GB head file; 1: a tenth of its steps.
// Wall-clock time (the counters too): the converter reads on several threads, and the CPU time of
// the calling thread alone would leave their work out. The CPU column is that of all threads.
BENCHMARK(BM_PlainRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_ConverterAllSteps)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK(BM_ConverterOverPlainRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(8)->UseManualTime();
BENCHMARK(BM_PerStepFullOverTenth)->Unit(benchmark::kMillisecond)->MinTime(8)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
