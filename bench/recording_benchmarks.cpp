// The recording layer's own cost in the frame: the plugin's tick (discovery, arming, the yield)
// in the bench worlds, built twice from this file, recorded to a trace file and plain;
// tools/recording_cost divides the difference of the two by the tick's host calls. Between two
// timed ticks the run waits, untimed, until the writer has taken the tick, as a game's frame
// gives it the time: the writer's own work is measured apart (recording_compression.cpp).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "bench/count_allocations.h"
#include "bench/plugin_ticks.h"
#include "bench/recording_binary.h"
#include "bench/worlds.h"
#include "host/host_api.h"
#include "sim/inprocess.h"
#include "sim/simulator.h"

namespace bench {

namespace {

const HINSTANCE kModule = reinterpret_cast<HINSTANCE>(sim::kInProcessModule);

void noScript() {}

// A failed check ends the run at once, so that a smoke run in CI fails.
[[noreturn]] void fail(const benchmark::State& state, const std::string& why) {
  std::fprintf(stderr, "recording benchmark: check failed, N = %lld: %s\n",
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

// A whole tick as the script makes it, the yield that ends it included: the recording writes its
// buffer out there.
void tick(BenchWorld& world) {
  pluginTick(world);
  scriptWait(0);
}

// The host calls of one tick, counted from the simulator's log; the simulator and the world
// come back as they were.
std::uint64_t hostCallsOfOneTick(BenchWorld& world, Change change) {
  const sim::Simulator savedHost = sim::simulator();
  const BenchWorld savedWorld = world;
  std::uint64_t calls = 0;
  sim::simulator().onCall = [&calls](const calls::Call& call) {
    // nativeInit, the pushes, nativeCall
    calls += calls::isNative(call.kind) ? 2u + call.wordCount : 1u;
  };
  change(world);
  tick(world);
  sim::simulator() = savedHost;
  world = savedWorld;
  return calls;
}

// Times the ticks of one load of the plugin: loaded before the loop, unloaded after it.
void playTicks(benchmark::State& state, BenchWorld& world, Change change, std::uint64_t natives,
               std::uint64_t allocationsAllowed) {
  sim::Simulator& host = sim::simulator();
  // The yield starts the next tick, without end.
  host.lastTick = std::numeric_limits<std::int64_t>::max();
  const std::uint64_t hostCalls = hostCallsOfOneTick(world, change);
  prepareRecording();
  sim::asLoader(kModule, [] { scriptRegister(kModule, noScript); });
  if (!recordingNow()) fail(state, "the recording did not start");
  // One tick untimed: the writer's thread starts with the first call of the script.
  change(world);
  tick(world);
  awaitWriter();

  const std::uint64_t nativesBefore = host.nativeCalls;
  startCountingAllocations();
  for (auto _ : state) {
    change(world);
    tick(world);
    state.PauseTiming();
    awaitWriter();
    state.ResumeTiming();
  }
  const std::uint64_t allocations = stopCountingAllocations();
  const std::uint64_t played = host.nativeCalls - nativesBefore;
  const bool recordedThroughout = recordingNow();
  sim::asLoader(kModule, [] { scriptUnregister(kModule); });
  std::uint64_t bytes = 0;
  std::string why;
  const bool whole = finishRecording(bytes, why);

  const auto ticks = static_cast<std::uint64_t>(state.iterations());
  if (!host.faults.empty()) {
    fail(state, "host fault: " + host.faults.front());
  } else if (played != natives * ticks) {
    fail(state, std::to_string(played) + " natives in " + std::to_string(ticks) + " ticks, not " +
                    std::to_string(natives) + " a tick");
  } else if (allocations > allocationsAllowed * ticks) {
    fail(state, std::to_string(allocations) + " allocations in " + std::to_string(ticks) +
                    " ticks, more than " + std::to_string(allocationsAllowed) + " a tick");
  } else if (!recordedThroughout || !whole) {
    fail(state, recordedThroughout ? why : "the recording stopped during the run");
  } else if (!allTrackedAndArmed(world)) {
    fail(state, "the plugin's list does not hold every ped, armed");
  }
  const auto perTick = [](double value) {
    return benchmark::Counter(value, benchmark::Counter::kAvgIterations);
  };
  state.counters["natives_per_tick"] = perTick(static_cast<double>(played));
  state.counters["host_calls_per_tick"] = static_cast<double>(hostCalls);
  state.counters["allocs_per_tick"] = perTick(static_cast<double>(allocations));
  // The file holds the untimed tick too.
  const double bytesPerTick = static_cast<double>(bytes) / static_cast<double>(ticks + 1);
  state.counters["trace_bytes_per_tick"] = bytesPerTick;
  state.counters["trace_bytes_per_host_call"] = bytesPerTick / static_cast<double>(hostCalls);
}

int pedsOf(const benchmark::State& state) {
  return static_cast<int>(state.range(0));
}

}  // namespace

void BM_RecordingSteadyState(benchmark::State& state) {
  BenchWorld world;
  setUpSteadyState(world, pedsOf(state));
  playTicks(state, world, noChange, steadyStateNatives(world), 0);
}

void BM_RecordingChurn(benchmark::State& state) {
  BenchWorld world;
  setUpChurn(world, pedsOf(state));
  // The newcomers' names fit their strings' own room, and the recording adds nothing.
  playTicks(state, world, churn, churnNatives(world), 0);
}

void BM_RecordingFirstContact(benchmark::State& state) {
  BenchWorld world;
  setUpFirstContact(world, pedsOf(state));
  // An arming's names fit their strings' own room, and the recording adds nothing.
  playTicks(state, world, newPlugin, firstContactNatives(world), 0);
}

// 16: the read-me's quiet area.
BENCHMARK(BM_RecordingSteadyState)->Arg(16)->Arg(64)->Arg(1024);
BENCHMARK(BM_RecordingChurn)->Arg(64)->Arg(1024);
BENCHMARK(BM_RecordingFirstContact)->Arg(64)->Arg(1024);

}  // namespace bench

BENCHMARK_MAIN();
