// The plugin's per-tick cost against its floor, for N tracked peds: one iteration is one tick
// (discovery, then arming) played in-process against the simulated host, its calls unrecorded.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/count_allocations.h"
#include "bench/floors.h"
#include "bench/plugin_ticks.h"
#include "bench/worlds.h"
#include "calls/call_line.h"
#include "sim/simulator.h"

namespace bench {

namespace {

// A failed check ends the run at once, so that a smoke run in CI fails. Skipping with an
// error is no option: Google Benchmark 1.7 crashes fitting a family whose every instance was
// skipped.
[[noreturn]] void fail(const benchmark::State& state, const std::string& why) {
  std::fprintf(stderr, "twinholster_bench: check failed, N = %lld: %s\n",
               static_cast<long long>(state.range(0)), why.c_str());
  std::exit(1);
}

using Change = void (*)(BenchWorld&);
using Tick = void (*)(BenchWorld&);

void noChange(BenchWorld&) {}
void newPlugin(BenchWorld& world) {
  startFirstContact(world, true);
}
void newWorld(BenchWorld& world) {
  startFirstContact(world, false);
}
void churn(BenchWorld& world) {
  changeChurn(world);
}

// Plays one change and one tick, recording its calls, and returns them; the simulator and the
// world come back as they were.
std::vector<calls::KeptCall> callsOfOneTick(BenchWorld& world, Change change, Tick tick) {
  const sim::Simulator savedHost = sim::simulator();
  const BenchWorld savedWorld = world;
  std::vector<calls::KeptCall> calls;
  sim::simulator().onCall = [&calls](const calls::Call& call) { calls.emplace_back(call); };
  change(world);
  tick(world);
  sim::simulator() = savedHost;
  world = savedWorld;
  return calls;
}

// The floor is only a floor if it makes exactly the plugin's calls.
void checkFloorMatchesPlugin(const benchmark::State& state, BenchWorld& world, Change pluginChange,
                             Change floorChange, Tick floor) {
  const std::vector<calls::KeptCall> plugin = callsOfOneTick(world, pluginChange, pluginTick);
  const std::vector<calls::KeptCall> bare = callsOfOneTick(world, floorChange, floor);
  std::size_t at = 0;
  while (at < plugin.size() && at < bare.size() &&
         calls::sameCall(plugin[at].call, bare[at].call)) {
    ++at;
  }
  if (at == plugin.size() && at == bare.size()) return;
  fail(state, "floor departs from the plugin at call " + std::to_string(at) + ": plugin " +
                  (at < plugin.size() ? calls::formatLine(plugin[at].call) : "(none)") +
                  ", floor " + (at < bare.size() ? calls::formatLine(bare[at].call) : "(none)"));
}

// What every tick of a benchmark must have done: these are checks of work, never of time.
struct TickWork {
  std::uint64_t natives;      // exactly this many natives
  std::uint64_t allocations;  // at most this many heap allocations, the host's included
  bool armsEveryPed;          // the plugin's list holds every ped, armed, after the ticks
};

// Times the ticks; the world's change before each tick runs inside the loop, for plugin and
// floor alike, and counts no allocation of its own.
void playTicks(benchmark::State& state, BenchWorld& world, Change change, Tick tick,
               const TickWork& work) {
  const std::uint64_t nativesBefore = sim::simulator().nativeCalls;
  startCountingAllocations();
  for (auto _ : state) {
    change(world);
    tick(world);
  }
  const std::uint64_t allocations = stopCountingAllocations();
  const std::uint64_t natives = sim::simulator().nativeCalls - nativesBefore;

  const auto ticks = static_cast<std::uint64_t>(state.iterations());
  if (!sim::simulator().faults.empty()) {
    fail(state, "host fault: " + sim::simulator().faults.front());
  } else if (natives != work.natives * ticks) {
    fail(state, std::to_string(natives) + " natives in " + std::to_string(ticks) + " ticks, not " +
                    std::to_string(work.natives) + " a tick");
  } else if (allocations > work.allocations * ticks) {
    fail(state, std::to_string(allocations) + " allocations in " + std::to_string(ticks) +
                    " ticks, more than " + std::to_string(work.allocations) + " a tick");
  } else if (work.armsEveryPed && !allTrackedAndArmed(world)) {
    fail(state, "the plugin's list does not hold every ped, armed");
  }
  state.counters["natives_per_tick"] =
      benchmark::Counter(static_cast<double>(natives), benchmark::Counter::kAvgIterations);
  state.counters["allocs_per_tick"] =
      benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
  state.SetComplexityN(state.range(0));
}

int pedsOf(const benchmark::State& state) {
  return static_cast<int>(state.range(0));
}

}  // namespace

void BM_SteadyState(benchmark::State& state) {
  BenchWorld world;
  setUpSteadyState(world, pedsOf(state));
  playTicks(state, world, noChange, pluginTick, {steadyStateNatives(world), 0, true});
}

void BM_SteadyStateFloor(benchmark::State& state) {
  BenchWorld world;
  setUpSteadyState(world, pedsOf(state));
  checkFloorMatchesPlugin(state, world, noChange, noChange, steadyStateFloor);
  playTicks(state, world, noChange, steadyStateFloor, {steadyStateNatives(world), 0, false});
}

void BM_Churn(benchmark::State& state) {
  BenchWorld world;
  setUpChurn(world, pedsOf(state));
  // The newcomers' names fit their strings' own room: an arming allocates nothing.
  playTicks(state, world, churn, pluginTick, {churnNatives(world), 0, true});
}

void BM_ChurnFloor(benchmark::State& state) {
  BenchWorld world;
  setUpChurn(world, pedsOf(state));
  checkFloorMatchesPlugin(state, world, churn, churn, churnFloor);
  playTicks(state, world, churn, churnFloor, {churnNatives(world), 0, false});
}

void BM_FirstContact(benchmark::State& state) {
  BenchWorld world;
  setUpFirstContact(world, pedsOf(state));
  playTicks(state, world, newPlugin, pluginTick, {firstContactNatives(world), 0, true});
}

void BM_FirstContactFloor(benchmark::State& state) {
  BenchWorld world;
  setUpFirstContact(world, pedsOf(state));
  checkFloorMatchesPlugin(state, world, newPlugin, newWorld, firstContactFloor);
  playTicks(state, world, newWorld, firstContactFloor, {firstContactNatives(world), 0, false});
}

// What the churn world's own change costs, inside both churn benchmarks.
void BM_ChurnChangeOnly(benchmark::State& state) {
  BenchWorld world;
  setUpChurn(world, pedsOf(state));
  for (auto _ : state) changeChurn(world);
  state.SetComplexityN(state.range(0));
}

#define TICK_BENCHMARK(name) \
  BENCHMARK(name)->RangeMultiplier(4)->Range(16, 1024)->Complexity(benchmark::oN)

TICK_BENCHMARK(BM_SteadyState);
TICK_BENCHMARK(BM_SteadyStateFloor);
TICK_BENCHMARK(BM_Churn);
TICK_BENCHMARK(BM_ChurnFloor);
TICK_BENCHMARK(BM_FirstContact);
TICK_BENCHMARK(BM_FirstContactFloor);
TICK_BENCHMARK(BM_ChurnChangeOnly);

}  // namespace bench

BENCHMARK_MAIN();
