// How long checking a scenario file takes as it grows: N peds, or N events about them, read
// and checked by parseScenario, one iteration a whole file; and the peak memory of checking the
// largest files, each in a child process of its own, as the runner would check it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/peak_in_child.h"
#include "runner/scenario.h"

namespace bench {

namespace {

// A ped as the bundled town writes one.
std::string ped(long long handle) {
  const std::string number = std::to_string(handle);
  return R"({"handle": )" + number + R"(, "name": "ped )" + number +
         R"(", "components": ["coat_mr1_007", "belt_mr1_002_holster"], "componentsReadyAt": 2,
            "carries": ["WEAPON_REVOLVER_CATTLEMAN", "WEAPON_PISTOL_MAUSER"]})";
}

std::string fileOf(const std::string& peds, const std::string& events) {
  return R"({"title": "a crowd", "weapons": [
             {"name": "WEAPON_REVOLVER_CATTLEMAN", "group": "GROUP_REVOLVER"},
             {"name": "WEAPON_REVOLVER_CATTLEMAN_DUALWIELD", "group": "GROUP_REVOLVER"},
             {"name": "WEAPON_PISTOL_MAUSER", "group": "GROUP_PISTOL"}],
             "peds": [)" +
         peds + R"(], "events": [)" + events + "]}";
}

std::string manyPeds(long long count) {
  std::string peds;
  for (long long i = 1; i <= count; ++i) peds += (i > 1 ? ", " : "") + ped(i);
  return fileOf(peds, "");
}

// Events of the four kinds a tick may hold any number of about the same ped (key presses,
// duplicate listings, weapon losses, changes of the player's ped), spread over the ticks, about a
// crowd of a hundred. The other kinds come once a ped or once a tick.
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

// A ped with only its handle, the least a file can say of one.
std::string bareFile(long long count) {
  std::string peds;
  for (long long i = 1; i <= count; ++i) {
    peds += (i > 1 ? ", " : "") + std::string(R"({"handle": )") + std::to_string(i) + "}";
  }
  return fileOf(peds, "");
}

// Every ped wearing as many components as it may, each with the shortest name there is: the
// most records for the fewest bytes.
std::string emptyComponentsFile(long long count, long long keyPresses = 0) {
  std::string components;
  for (std::size_t i = 0; i < runner::kMostComponents; ++i) components += i > 0 ? ",\"\"" : "\"\"";
  std::string peds;
  for (long long i = 1; i <= count; ++i) {
    peds += (i > 1 ? ", " : "") + std::string(R"({"handle": )") + std::to_string(i) +
            R"(, "components": [)" + components + "]}";
  }
  std::string events;
  for (long long i = 0; i < keyPresses; ++i)
    events += i > 0 ? R"(,{"tick":1,"keyPressed":1})" : R"({"tick":1,"keyPressed":1})";
  return fileOf(peds, events);
}

// Items, the nth made by item(n), up to the largest file there may be, between head and tail.
template <typename Item>
std::string largestFile(const std::string& head, Item item, const std::string& tail) {
  std::string text = head;
  const std::size_t end = runner::kMaxScenarioBytes - tail.size();
  text.reserve(runner::kMaxScenarioBytes);
  for (long long n = 1;; ++n) {
    const std::string next = (n > 1 ? "," : "") + item(n);
    if (text.size() + next.size() > end) break;
    text += next;
  }
  return text + tail;
}

// A million changes of a hundred peds' clothing and loyalties, the largest event there is.
std::string manyChanges() {
  std::string peds;
  for (long long i = 1; i <= 100; ++i) peds += (i > 1 ? ", " : "") + ped(i);
  std::string events;
  for (std::size_t i = 0; i < runner::kMostEvents; ++i) {
    events += (i > 0 ? "," : "") + std::string(R"({"tick":1,"changes":{"ped":)") +
              std::to_string(1 + i % 100) + R"(,"human":false}})";
  }
  return fileOf(peds, events);
}

struct MemoryCase {
  const char* what;
  std::string (*text)();
  bool accepted;
};

const MemoryCase kMemoryCases[] = {
    {"100000 peds as the town writes them", [] { return manyPeds(runner::kMostPeds); }, true},
    {"100000 peds with only a handle", [] { return bareFile(runner::kMostPeds); }, true},
    {"100000 peds with 64 empty components each",
     [] { return emptyComponentsFile(runner::kMostPeds); }, true},
    {"1000000 events of four kinds", [] { return manyEvents(runner::kMostEvents); }, true},
    {"the most records: 100000 peds with 64 empty components and 1000000 key presses",
     [] {
       return emptyComponentsFile(runner::kMostPeds, static_cast<long long>(runner::kMostEvents));
     },
     true},
    {"1000000 changes of a ped", [] { return manyChanges(); }, true},
    {"64 MiB of peds carrying a weapon of a one-letter name a thousand times each",
     [] {
       std::string carries;
       for (int i = 0; i < 1000; ++i) carries += i > 0 ? R"(,"W")" : R"("W")";
       return largestFile(R"({"weapons": ["W"], "peds": [)",
                          [&carries](long long n) {
                            return R"({"handle":)" + std::to_string(n) + R"(,"carries":[)" +
                                   carries + "]}";
                          },
                          "]}");
     },
     true},
    {"64 MiB of peds, refused at the 100001st",
     [] {
       return largestFile(R"({"peds": [)",
                          [](long long n) { return R"({"handle": )" + std::to_string(n) + "}"; },
                          "]}");
     },
     false},
    {"64 MiB of empty arrays where a text goes, refused",
     [] {
       return largestFile(R"({"about": [)", [](long long) { return std::string("[]"); }, "]}");
     },
     false},
};

void BM_CheckMemory(benchmark::State& state) {
  const MemoryCase& c = kMemoryCases[state.range(0)];
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("scenario_memory_" + std::to_string(::getpid()) +
                                                "_" + std::to_string(state.range(0)) + ".json");
  std::size_t bytes = 0;
  {
    const std::string text = c.text();
    bytes = text.size();
    std::ofstream(file, std::ios::binary) << text;
  }
  InChild<bool> checked;
  for (auto _ : state) {
    checked = peakInChild([&file] {
      runner::Scenario scenario;
      std::string error;
      return runner::loadScenario(file.string(), scenario, error);
    });
  }
  std::filesystem::remove(file);
  if (!checked.ran || checked.result != c.accepted) {
    std::fprintf(stderr, "scenario_benchmarks: %s: %s\n", c.what,
                 !checked.ran ? "the child did not report" : "checked other than expected");
    std::exit(1);
  }
  state.SetLabel(c.what);
  state.counters["file"] = static_cast<double>(bytes);
  state.counters["peak"] = static_cast<double>(checked.peak);
  state.counters["peak/file"] = static_cast<double>(checked.peak) / static_cast<double>(bytes);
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
// Each case once: the peak is the child's, whatever the time.
BENCHMARK(BM_CheckMemory)
    ->DenseRange(0, std::size(kMemoryCases) - 1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace bench
