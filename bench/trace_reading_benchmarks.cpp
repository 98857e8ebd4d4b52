// How fast a trace is read as a replay checks it first, plain, as the zstd frame the recording
// build writes and as a gzip stream: a crowd of 300 armed peds, N steady ticks of them, read whole,
// one iteration a trace. Then what no input may cost: a decompression bomb of one line refused at
// the line limit, and the peak memory of reading gzip streams that expand without end, each in a
// child process of its own.
#include <benchmark/benchmark.h>
#include <zlib.h>
#include <zstd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "bench/peak_in_child.h"
#include "trace/trace_reader.h"

namespace bench {

namespace {

constexpr int kCrowd = 300;

// A tick of the crowd as the plugin plays it once every ped is armed: the listing, discovery's
// questions and the arming pass's check, six lines a ped.
std::string steadyTick(long long tick) {
  const std::string at = "tick " + std::to_string(tick) + "  ";
  std::string text = at + "worldGetAllPeds(1024) -> " + std::to_string(kCrowd) + " [";
  for (int i = 0; i < kCrowd; ++i) text += (i > 0 ? " " : "") + std::to_string(1000 + i);
  text += "]\n" + at + "playerPed() -> 100\n";
  for (int i = 0; i < kCrowd; ++i) {
    const std::string ped = std::to_string(1000 + i);
    text += at + "playerPed() -> 100\n" + at + "isEntityDead(" + ped + ") -> 0\n" + at +
            "isPedHuman(" + ped + ") -> 1\n";
  }
  for (int i = 0; i < kCrowd; ++i) {
    const std::string ped = std::to_string(1000 + i);
    text += at + "isEntityDead(" + ped + ") -> 0\n" + at + "doesEntityExist(" + ped + ") -> 1\n" +
            at + "pedHasWeapon(" + ped + ", 0xDC566A38, 0, 0) -> 1\n";
  }
  return text + at + "scriptWait(0)\n";
}

const std::string kHeader = "twinholster-trace 2 plugin 1.1.0 started 2026-12-18T20:00:47\n";
const std::string kLoad =
    "tick 0  scriptRegister(own module)\ntick 0  keyboardHandlerRegister(own handler)\n"
    "tick 1  scriptStart()\n";

std::string crowdTrace(long long ticks) {
  std::string text = kHeader + kLoad;
  for (long long t = 1; t <= ticks; ++t) text += steadyTick(t);
  return text + "tick " + std::to_string(ticks + 1) + "  scriptUnregister(own module)\ntick " +
         std::to_string(ticks + 1) + "  keyboardHandlerUnregister(own handler)\nend unloaded\n";
}

// One gzip stream of the text, at zlib's fastest level, as a recording build may write it.
std::string gzipOf(const std::string& text) {
  z_stream z{};
  deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, static_cast<uLong>(text.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// One zstd frame of the text as the recording writes it: level 1, a 1 MiB window, its checksum.
std::string zstdOf(const std::string& text) {
  ZSTD_CCtx* const context = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, 1);
  ZSTD_CCtx_setParameter(context, ZSTD_c_windowLog, 20);
  ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1);
  std::string out(ZSTD_compressBound(text.size()), '\0');
  const std::size_t made =
      ZSTD_compress2(context, out.data(), out.size(), text.data(), text.size());
  ZSTD_freeCCtx(context);
  if (ZSTD_isError(made)) {
    std::fprintf(stderr, "trace_reading_benchmarks: zstd: %s\n", ZSTD_getErrorName(made));
    std::exit(1);
  }
  out.resize(made);
  return out;
}

std::string plainOf(const std::string& text) {
  return text;
}

void readWhole(benchmark::State& state, std::string (*pack)(const std::string&)) {
  const std::string text = crowdTrace(state.range(0));
  const std::string bytes = pack(text);
  trace::TraceCheck check;
  for (auto _ : state) {
    std::istringstream in(bytes);
    check = trace::checkTrace(in);
    benchmark::DoNotOptimize(check);
  }
  if (check.status != trace::ReadStatus::end || check.ending.completeTicks != state.range(0)) {
    std::fprintf(stderr, "trace_reading_benchmarks: read %lld of %lld ticks: %s\n",
                 static_cast<long long>(check.ending.completeTicks),
                 static_cast<long long>(state.range(0)), check.problem.what.c_str());
    std::exit(1);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
  state.counters["file"] = static_cast<double>(bytes.size());
  state.counters["text/file"] =
      static_cast<double>(text.size()) / static_cast<double>(bytes.size());
  state.counters["lines"] = static_cast<double>(check.ending.lines);
  state.counters["ns/line"] = benchmark::Counter(
      static_cast<double>(check.ending.lines) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ReadTracePlain(benchmark::State& state) {
  readWhole(state, plainOf);
}

void BM_ReadTraceZstd(benchmark::State& state) {
  readWhole(state, zstdOf);
}

void BM_ReadTraceGzip(benchmark::State& state) {
  readWhole(state, gzipOf);
}

// 64 MiB of one line, a gzip stream of some 64 KiB: refused once the line passes 1 MiB.
void BM_RefuseBombOfOneLine(benchmark::State& state) {
  const std::string bomb =
      gzipOf(kHeader + "tick 0  scriptRegister(" + std::string(std::size_t{64} << 20, '1'));
  trace::TraceCheck check;
  for (auto _ : state) {
    std::istringstream in(bomb);
    check = trace::checkTrace(in);
    benchmark::DoNotOptimize(check);
  }
  if (check.status != trace::ReadStatus::malformed || check.problem.line != 2) {
    std::fprintf(stderr, "trace_reading_benchmarks: the bomb was not refused at line 2\n");
    std::exit(1);
  }
  state.counters["file"] = static_cast<double>(bomb.size());
}

// A gzip stream made as it is read: `start`, then `repeated` until `text` bytes are made, then
// `end`.
class GzipMadeAsRead : public std::streambuf {
 public:
  GzipMadeAsRead(std::string start, std::string repeated, std::uint64_t text, std::string end)
      : start_(std::move(start)), end_(std::move(end)), left_(text) {
    deflateInit2(&z_, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    while (block_.size() < (std::size_t{1} << 16)) block_ += repeated;
  }
  ~GzipMadeAsRead() override { deflateEnd(&z_); }
  GzipMadeAsRead(const GzipMadeAsRead&) = delete;
  GzipMadeAsRead& operator=(const GzipMadeAsRead&) = delete;

 protected:
  int_type underflow() override {
    z_.next_out = reinterpret_cast<Bytef*>(out_);
    z_.avail_out = sizeof out_;
    while (z_.avail_out == sizeof out_ && !finished_) {
      if (z_.avail_in == 0 && !finishing_) {
        const std::string* next = &block_;
        if (!startGiven_) {
          next = &start_;
          startGiven_ = true;
        } else if (left_ == 0) {
          next = &end_;
          finishing_ = true;
        } else {
          left_ -= std::min<std::uint64_t>(left_, block_.size());
        }
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(next->data()));
        z_.avail_in = static_cast<uInt>(next->size());
      }
      finished_ = deflate(&z_, finishing_ ? Z_FINISH : Z_NO_FLUSH) == Z_STREAM_END;
    }
    if (z_.avail_out == sizeof out_) return traits_type::eof();
    setg(out_, out_, out_ + (sizeof out_ - z_.avail_out));
    return traits_type::to_int_type(out_[0]);
  }

 private:
  z_stream z_{};
  std::string start_;
  std::string end_;
  std::string block_;
  std::uint64_t left_;
  bool startGiven_ = false;
  bool finishing_ = false;
  bool finished_ = false;
  char out_[1 << 14];
};

// What a read in a child reports.
struct Read {
  trace::ReadStatus status = trace::ReadStatus::end;
  std::int64_t lines = 0;
};

struct StreamCase {
  const char* what;
  std::string start;
  std::string repeated;
  std::uint64_t text;  // bytes of `repeated` made
  std::string end;
  trace::ReadStatus status;
};

const StreamCase kStreamCases[] = {
    {"64 MiB of good lines in one tick", kHeader + kLoad, "tick 1  isEntityDead(101) -> 0\n",
     std::uint64_t{64} << 20, "tick 1  scriptWait(0)\n", trace::ReadStatus::end},
    {"4 GiB of one line", kHeader + "tick 0  scriptRegister(", "1", std::uint64_t{4} << 30, ")\n",
     trace::ReadStatus::malformed},
};

void BM_ReadMemory(benchmark::State& state) {
  const StreamCase& c = kStreamCases[state.range(0)];
  InChild<Read> read;
  for (auto _ : state) {
    read = peakInChild([&c] {
      GzipMadeAsRead source(c.start, c.repeated, c.text, c.end);
      std::istream in(&source);
      const trace::TraceCheck check = trace::checkTrace(in);
      return Read{check.status, check.ending.lines};
    });
  }
  if (!read.ran || read.result.status != c.status) {
    std::fprintf(stderr, "trace_reading_benchmarks: %s: %s\n", c.what,
                 !read.ran ? "the child did not report" : "read other than expected");
    std::exit(1);
  }
  state.SetLabel(c.what);
  state.counters["lines"] = static_cast<double>(read.result.lines);
  state.counters["peak"] = static_cast<double>(read.peak);
}

BENCHMARK(BM_ReadTracePlain)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTraceZstd)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTraceGzip)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefuseBombOfOneLine)->Unit(benchmark::kMillisecond);
// Each case once: the peak is the child's, whatever the time.
BENCHMARK(BM_ReadMemory)
    ->DenseRange(0, std::size(kStreamCases) - 1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace bench
