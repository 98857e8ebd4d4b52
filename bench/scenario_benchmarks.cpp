// How long checking a scenario file takes as it grows: N peds, or N events about them, read
// and checked by parseScenario. One iteration is one whole file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "runner/scenario.h"

namespace bench {

namespace {

// A ped as the bundled town writes one.
std::string ped(long long handle) {
  const std::string number = std::to_string(handle);
  return R"({"handle": )" + number + R"(, "name": "ped )" + number +
         R"(", "components": ["coat_mr1_007", "belt_mr1_002_holster"], "componentsReadyAt": 2,
            "firstSlot": "WEAPON_REVOLVER_CATTLEMAN", "fallbackSlot": "WEAPON_PISTOL_MAUSER"})";
}

std::string fileOf(const std::string& peds, const std::string& events) {
  return R"({"title": "a crowd", "weapons": ["WEAPON_REVOLVER_CATTLEMAN",
             "WEAPON_REVOLVER_CATTLEMAN_DUALWIELD", "WEAPON_PISTOL_MAUSER"],
             "peds": [)" +
         peds + R"(], "events": [)" + events + "]}";
}

std::string manyPeds(long long count) {
  std::string peds;
  for (long long i = 1; i <= count; ++i) peds += (i > 1 ? ", " : "") + ped(i);
  return fileOf(peds, "");
}

// Every kind of event, spread over the ticks, about a crowd of a hundred.
std::string manyEvents(long long count) {
  constexpr long long kCrowd = 100;
  std::string peds;
  for (long long i = 1; i <= kCrowd; ++i) peds += (i > 1 ? ", " : "") + ped(i);
  std::string events;
  for (long long i = 0; i < count; ++i) {
    const std::string tick = std::to_string(1 + i / 50);
    const std::string who = std::to_string(1 + i % kCrowd);
    std::string event;
    switch (i % 4) {
      case 0:
        event = R"("keyPressed": )" + std::to_string(i);
        break;
      case 1:
        event = R"("listedTwice": )" + who;
        break;
      case 2:
        event = R"("loses": {"ped": )" + who + R"(, "weapon": "WEAPON_PISTOL_MAUSER"})";
        break;
      default:
        event = R"("becomesPlayer": )" + who;
        break;
    }
    events += (i > 0 ? ", " : "") + std::string(R"({"tick": )") + tick + ", " + event + "}";
  }
  return fileOf(peds, events);
}

void check(benchmark::State& state, const std::string& text, bool peds) {
  runner::Scenario scenario;
  std::string error;
  for (auto _ : state) {
    if (!runner::parseScenario(text, "crowd.json", scenario, error)) {
      std::fprintf(stderr, "scenario_benchmarks: refused: %s\n", error.c_str());
      std::exit(1);
    }
    benchmark::DoNotOptimize(scenario);
  }
  const auto read = static_cast<long long>(peds ? scenario.peds.size() : scenario.events.size());
  if (read != state.range(0)) {
    std::fprintf(stderr, "scenario_benchmarks: read %lld of %lld\n", read,
                 static_cast<long long>(state.range(0)));
    std::exit(1);
  }
  state.SetComplexityN(state.range(0));
  state.counters["bytes"] = static_cast<double>(text.size());
}

void BM_CheckPeds(benchmark::State& state) {
  check(state, manyPeds(state.range(0)), true);
}

void BM_CheckEvents(benchmark::State& state) {
  check(state, manyEvents(state.range(0)), false);
}

BENCHMARK(BM_CheckPeds)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);
BENCHMARK(BM_CheckEvents)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

}  // namespace

}  // namespace bench
