// How a world is made from a trace as the trace grows: a steady crowd of 64 armed peds, recorded
// for as many ticks as fill 16 to 256 MiB, made into its world and checked against it, as
// twinholster_world does; the time per MB of trace, and the peak memory of the largest in a child
// process of its own. The world stays the crowd's whatever the length: a conversion costs time in
// proportion to the trace and memory in proportion to the world.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/peak_in_child.h"
#include "calls/call_line.h"
#include "runner/player.h"
#include "runner/scenario.h"
#include "runner/world_from_trace.h"
#include "sim/simulator.h"

namespace bench {

namespace {

constexpr int kCrowd = 64;

// The crowd's first two ticks as the call log writes them: the first arms everyone, the second
// is what every later tick is.
struct CrowdTicks {
  std::string loading;  // tick 0 and the first tick
  std::string steady;   // the second tick, its tick number left out of each line
};

CrowdTicks crowdTicks() {
  std::string peds;
  for (int i = 0; i < kCrowd; ++i) {
    peds += std::string(i > 0 ? ", " : "") + R"({"handle": )" + std::to_string(0x10000 + i) +
            R"(, "components": ["hat_mr1_001", "belt_mr1_002_holster"],)" +
            R"( "carries": ["WEAPON_REVOLVER_CATTLEMAN"]})";
  }
  const std::string text =
      R"({"weapons": [{"name": "WEAPON_REVOLVER_CATTLEMAN", "group": "GROUP_REVOLVER"},
          {"name": "WEAPON_REVOLVER_CATTLEMAN_DUALWIELD", "group": "GROUP_REVOLVER"}],
          "peds": [)" +
      peds + "]}";
  runner::Scenario crowd;
  std::string error;
  if (!runner::parseScenario(text, "crowd", crowd, error)) {
    std::fprintf(stderr, "world_benchmarks: %s\n", error.c_str());
    std::exit(1);
  }
  CrowdTicks ticks;
  sim::resetSimulator();
  runner::stageScenario(crowd, sim::simulator());
  sim::simulator().onCall = [&ticks](const calls::Call& call) {
    std::string line = calls::formatLine(call) + "\n";
    if (call.tick <= 1) {
      ticks.loading += line;
    } else if (call.tick == 2) {
      ticks.steady += line.substr(line.find("  "));
    }
  };
  if (!runner::playPlugin(2, error)) {
    std::fprintf(stderr, "world_benchmarks: %s\n", error.c_str());
    std::exit(1);
  }
  sim::simulator().onCall = nullptr;
  return ticks;
}

// A trace of the crowd of at least `bytes`, whole, as the recording build would have written it.
std::string crowdTrace(std::size_t bytes, std::int64_t& ticks) {
  static const CrowdTicks crowd = crowdTicks();
  std::string trace =
      "twinholster-trace 2 plugin 1.1.0 started 2026-12-20T10:00:00\n" + crowd.loading;
  trace.reserve(bytes + crowd.steady.size() * 2);
  ticks = 1;
  while (trace.size() < bytes) {
    ++ticks;
    const std::string prefix = "tick " + std::to_string(ticks);
    for (std::size_t at = 0; at < crowd.steady.size();) {
      const std::size_t end = crowd.steady.find('\n', at) + 1;
      trace += prefix;
      trace.append(crowd.steady, at, end - at);
      at = end;
    }
  }
  const std::string unload = "tick " + std::to_string(ticks + 1);
  return trace + unload + "  scriptUnregister(own module)\n" + unload +
         "  keyboardHandlerUnregister(own handler)\nend unloaded\n";
}

std::filesystem::path traceFile(std::size_t bytes, std::int64_t& ticks) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() /
      ("world_benchmarks_" + std::to_string(::getpid()) + "_" + std::to_string(bytes) + ".txt");
  std::ofstream(file, std::ios::binary) << crowdTrace(bytes, ticks);
  return file;
}

bool makeWorld(const std::filesystem::path& file, runner::WorldFile& made) {
  const runner::TraceOpener open = [&file]() -> std::unique_ptr<std::istream> {
    return std::make_unique<std::ifstream>(file, std::ios::binary);
  };
  runner::MadeWorld world;
  runner::NoWorld why;
  if (runner::worldFile(open, "the crowd", world, made, why)) return true;
  std::fprintf(stderr, "world_benchmarks: %s:%lld: %s\n", file.string().c_str(),
               static_cast<long long>(why.problem.line), why.problem.what.c_str());
  return false;
}

// The world must be the crowd: its peds, every tick of the trace, and no event.
void checkWorld(const runner::WorldFile& made, std::int64_t ticks) {
  const runner::Scenario& world = made.world;
  if (world.peds.size() != kCrowd || world.ticks != ticks || !world.events.empty()) {
    std::fprintf(stderr, "world_benchmarks: the world holds %zu peds, %d ticks and %zu events\n",
                 world.peds.size(), world.ticks, world.events.size());
    std::exit(1);
  }
}

void BM_WorldFromTrace(benchmark::State& state) {
  const auto bytes = static_cast<std::size_t>(state.range(0)) << 20;
  std::int64_t ticks = 0;
  const std::filesystem::path file = traceFile(bytes, ticks);
  const auto size = static_cast<std::int64_t>(std::filesystem::file_size(file));
  runner::WorldFile made;
  for (auto _ : state) {
    if (!makeWorld(file, made)) std::exit(1);
  }
  std::filesystem::remove(file);
  checkWorld(made, ticks);
  state.SetBytesProcessed(state.iterations() * size);
  state.counters["ticks"] = static_cast<double>(ticks);
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(size) / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
}

// The peak of a conversion above what its child started with.
void BM_WorldFromTraceMemory(benchmark::State& state) {
  const auto bytes = static_cast<std::size_t>(state.range(0)) << 20;
  std::int64_t ticks = 0;
  const std::filesystem::path file = traceFile(bytes, ticks);
  const auto size = static_cast<double>(std::filesystem::file_size(file));
  long long peak = -1;
  for (auto _ : state) {
    const InChild<bool> made = peakInChild([&file] {
      runner::WorldFile world;
      return makeWorld(file, world);
    });
    peak = made.ran && made.result ? made.peak : -1;
  }
  std::filesystem::remove(file);
  if (peak < 0) {
    std::fprintf(stderr, "world_benchmarks: the child made no world\n");
    std::exit(1);
  }
  state.counters["trace"] = size;
  state.counters["peak"] = static_cast<double>(peak);
  state.counters["ticks"] = static_cast<double>(ticks);
}

BENCHMARK(BM_WorldFromTrace)
    ->RangeMultiplier(4)
    ->Range(16, 256)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// Each size once: the peak is the child's, whatever the time.
BENCHMARK(BM_WorldFromTraceMemory)->Arg(16)->Arg(256)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace bench
