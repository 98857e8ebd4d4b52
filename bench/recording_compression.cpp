// The writer's own work, which the frame no longer does: the lines of the bench worlds' ticks,
// written by the call log's writer, and compressed as the recording compresses them (one zstd
// frame at level 1 with a 1 MiB window and its checksum, flushed every 60 ticks and ended at the
// end); and, to weigh the choice of compressor, by zlib's gzip stream at its fastest level, with
// a sync flush at the same points. The text is
// that of real ticks of each world, their tick numbers counting up, as a recording holds them.
#include <benchmark/benchmark.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "bench/plugin_ticks.h"
#include "bench/worlds.h"
#include "calls/call_line.h"
#include "host/host_api.h"
#include "sim/simulator.h"

namespace bench {

namespace {

constexpr int kTicksBetweenPoints = 60;
// The most text a world's run is made of, so that the largest worlds stay a few ticks long.
constexpr std::size_t kMostText = std::size_t{16} << 20;
constexpr std::size_t kMostTicks = 120;
constexpr std::size_t kChunk = std::size_t{64} << 10;

[[noreturn]] void fail(const benchmark::State& state, const std::string& why) {
  std::fprintf(stderr, "writer benchmark: check failed, N = %lld: %s\n",
               static_cast<long long>(state.range(0)), why.c_str());
  std::exit(1);
}

using Change = void (*)(BenchWorld&);

void noChange(BenchWorld&) {}
void newPlugin(BenchWorld& world) {
  startFirstContact(world, true);
}
void churn(BenchWorld& world) {
  changeChurn(world);
}

// A world's ticks as a recording's text: the lines, where each tick's text begins, and the
// host calls of one tick.
struct Ticks {
  std::string text;
  std::vector<std::size_t> starts;
  std::vector<calls::KeptCall> firstTick;  // the calls of the first, for the line writer
  std::uint64_t hostCalls = 0;
};

Ticks ticksOf(BenchWorld& world, Change change) {
  Ticks ticks;
  sim::Simulator& host = sim::simulator();
  host.lastTick = std::numeric_limits<std::int64_t>::max();
  bool first = true;
  // Here the host's own tick stands still; a recording's counts, from a tick of four digits.
  std::int64_t tick = 1000;
  host.onCall = [&](const calls::Call& call) {
    calls::Call counted = call;
    counted.tick = tick;
    calls::appendLine(ticks.text, counted);
    ticks.text += '\n';
    if (!first) return;
    ticks.firstTick.emplace_back(call);
    ticks.hostCalls += calls::isNative(call.kind) ? 2u + call.wordCount : 1u;
  };
  do {
    ticks.starts.push_back(ticks.text.size());
    change(world);
    pluginTick(world);
    scriptWait(0);
    ++tick;
    first = false;
  } while (ticks.starts.size() < kMostTicks &&
           ticks.text.size() * (ticks.starts.size() + 1) < kMostText * ticks.starts.size());
  host.onCall = nullptr;
  return ticks;
}

// The text's ticks and a point after every 60th and after the last, as the writer flushes.
template <typename Compress>
std::size_t compressTicks(const Ticks& ticks, Compress&& compress) {
  std::size_t out = 0;
  for (std::size_t tick = 0; tick < ticks.starts.size(); ++tick) {
    const std::size_t end =
        tick + 1 < ticks.starts.size() ? ticks.starts[tick + 1] : ticks.text.size();
    const bool last = tick + 1 == ticks.starts.size();
    const bool point = last || (tick + 1) % kTicksBetweenPoints == 0;
    for (std::size_t at = ticks.starts[tick]; at < end; at += kChunk) {
      const std::size_t size = std::min(kChunk, end - at);
      out += compress(ticks.text.data() + at, size, at + size == end && point,
                      last && at + size == end);
    }
  }
  return out;
}

void report(benchmark::State& state, const Ticks& ticks, std::size_t compressed) {
  const double hostCalls = static_cast<double>(ticks.hostCalls * ticks.starts.size());
  state.counters["host_calls_per_iteration"] = hostCalls;
  state.counters["text_bytes_per_host_call"] = static_cast<double>(ticks.text.size()) / hostCalls;
  state.counters["bytes_per_host_call"] = static_cast<double>(compressed) / hostCalls;
  state.counters["ratio"] =
      compressed == 0 ? 0.0
                      : static_cast<double>(ticks.text.size()) / static_cast<double>(compressed);
}

void writeLines(benchmark::State& state, BenchWorld& world, Change change) {
  const Ticks ticks = ticksOf(world, change);
  std::size_t bound = 0;
  for (const calls::KeptCall& kept : ticks.firstTick) bound += calls::lineBound(kept.call) + 1;
  std::vector<char> out(bound);
  std::vector<calls::Call> calls;
  for (const calls::KeptCall& kept : ticks.firstTick) calls.push_back(kept.call);
  std::size_t written = 0;
  std::int64_t tick = 1000;
  for (auto _ : state) {
    char* at = out.data();
    for (calls::Call& call : calls) {
      call.tick = tick;
      at = calls::putLine(at, call);
      *at++ = '\n';
    }
    ++tick;
    written = static_cast<std::size_t>(at - out.data());
    benchmark::DoNotOptimize(out.data());
  }
  if (written == 0) fail(state, "no lines written");
  state.counters["host_calls_per_iteration"] = static_cast<double>(ticks.hostCalls);
}

void gzip(benchmark::State& state, BenchWorld& world, Change change) {
  const Ticks ticks = ticksOf(world, change);
  z_stream stream{};
  if (deflateInit2(&stream, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    fail(state, "deflateInit2");
  }
  std::vector<unsigned char> out(deflateBound(&stream, kChunk) + 64);
  std::size_t compressed = 0;
  for (auto _ : state) {
    deflateReset(&stream);
    compressed =
        compressTicks(ticks, [&](const char* text, std::size_t size, bool point, bool last) {
          stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text));
          stream.avail_in = static_cast<uInt>(size);
          const int flush = last ? Z_FINISH : point ? Z_SYNC_FLUSH : Z_NO_FLUSH;
          std::size_t made = 0;
          int status = Z_OK;
          do {
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            status = deflate(&stream, flush);
            made += out.size() - stream.avail_out;
          } while (stream.avail_out == 0 || (last && status != Z_STREAM_END));
          return made;
        });
  }
  deflateEnd(&stream);
  report(state, ticks, compressed);
}

void zstd(benchmark::State& state, BenchWorld& world, Change change) {
  const Ticks ticks = ticksOf(world, change);
  ZSTD_CCtx* context = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, 1);
  ZSTD_CCtx_setParameter(context, ZSTD_c_windowLog, 20);
  ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1);
  std::vector<char> out(ZSTD_CStreamOutSize());
  std::size_t compressed = 0;
  for (auto _ : state) {
    ZSTD_CCtx_reset(context, ZSTD_reset_session_only);
    compressed =
        compressTicks(ticks, [&](const char* text, std::size_t size, bool point, bool last) {
          ZSTD_inBuffer in{text, size, 0};
          const ZSTD_EndDirective mode = last ? ZSTD_e_end : point ? ZSTD_e_flush : ZSTD_e_continue;
          std::size_t made = 0;
          std::size_t left = 0;
          do {
            ZSTD_outBuffer to{out.data(), out.size(), 0};
            left = ZSTD_compressStream2(context, &to, &in, mode);
            if (ZSTD_isError(left)) fail(state, ZSTD_getErrorName(left));
            made += to.pos;
          } while (in.pos < in.size || (mode != ZSTD_e_continue && left != 0));
          return made;
        });
  }
  ZSTD_freeCCtx(context);
  report(state, ticks, compressed);
}

int pedsOf(const benchmark::State& state) {
  return static_cast<int>(state.range(0));
}

template <void (*Work)(benchmark::State&, BenchWorld&, Change)>
void steadyState(benchmark::State& state) {
  BenchWorld world;
  setUpSteadyState(world, pedsOf(state));
  Work(state, world, noChange);
}

template <void (*Work)(benchmark::State&, BenchWorld&, Change)>
void churnWorld(benchmark::State& state) {
  BenchWorld world;
  setUpChurn(world, pedsOf(state));
  Work(state, world, churn);
}

template <void (*Work)(benchmark::State&, BenchWorld&, Change)>
void firstContact(benchmark::State& state) {
  BenchWorld world;
  setUpFirstContact(world, pedsOf(state));
  Work(state, world, newPlugin);
}

}  // namespace

// The lines of one tick, as the writer writes them.
void BM_WriterLinesSteadyState(benchmark::State& state) {
  steadyState<writeLines>(state);
}
void BM_WriterLinesChurn(benchmark::State& state) {
  churnWorld<writeLines>(state);
}
void BM_WriterLinesFirstContact(benchmark::State& state) {
  firstContact<writeLines>(state);
}
// A run of ticks' text, compressed by gzip, and by zstd as the writer does.
void BM_WriterGzipSteadyState(benchmark::State& state) {
  steadyState<gzip>(state);
}
void BM_WriterGzipChurn(benchmark::State& state) {
  churnWorld<gzip>(state);
}
void BM_WriterGzipFirstContact(benchmark::State& state) {
  firstContact<gzip>(state);
}
void BM_WriterZstdSteadyState(benchmark::State& state) {
  steadyState<zstd>(state);
}
void BM_WriterZstdChurn(benchmark::State& state) {
  churnWorld<zstd>(state);
}
void BM_WriterZstdFirstContact(benchmark::State& state) {
  firstContact<zstd>(state);
}

BENCHMARK(BM_WriterLinesSteadyState)->Arg(64)->Arg(1024);
BENCHMARK(BM_WriterLinesChurn)->Arg(64)->Arg(1024);
BENCHMARK(BM_WriterLinesFirstContact)->Arg(64)->Arg(1024);
BENCHMARK(BM_WriterGzipSteadyState)->Arg(64)->Arg(1024);
BENCHMARK(BM_WriterGzipChurn)->Arg(64)->Arg(1024);
BENCHMARK(BM_WriterGzipFirstContact)->Arg(64)->Arg(1024);
BENCHMARK(BM_WriterZstdSteadyState)->Arg(64)->Arg(1024);
BENCHMARK(BM_WriterZstdChurn)->Arg(64)->Arg(1024);
BENCHMARK(BM_WriterZstdFirstContact)->Arg(64)->Arg(1024);

}  // namespace bench
