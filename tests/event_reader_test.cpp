// The one reader on streams the plugin does not make: the calls of real runs, changed the way a
// changed plugin would change them. Each change must be reported where it happens, everything
// around it read as before, and the timeline, the chart and the summary must all show it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "runner/play.h"
#include "runner/report.h"

namespace twinholster::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using Calls = std::vector<sim::LoggedCall>;

const std::string kTown = TWINHOLSTER_SOURCE_DIR "/scenarios/town.json";

runner::Scenario scenarioOf(const std::string& json) {
  runner::Scenario scenario;
  std::string error;
  EXPECT_TRUE(runner::parseScenario(json, "test.json", scenario, error)) << error;
  return scenario;
}

Calls record(const runner::Scenario& scenario, int ticks) {
  Calls calls;
  const runner::PlayOutcome outcome =
      runner::playHere(scenario, ticks, [&calls](const sim::LoggedCall& c) { calls.push_back(c); });
  EXPECT_TRUE(outcome.played) << outcome.error;
  EXPECT_THAT(outcome.faults, IsEmpty());
  return calls;
}

std::vector<runner::PluginEvent> read(const Calls& calls) {
  std::vector<runner::PluginEvent> events;
  runner::EventReader reader =
      runner::makeEventReader([&events](const runner::PluginEvent& e) { events.push_back(e); });
  for (const sim::LoggedCall& call : calls) runner::readCall(reader, call);
  runner::finishReading(reader);
  return events;
}

// The events that report a call out of place, as "tick: what".
std::vector<std::string> outOfPlace(const std::vector<runner::PluginEvent>& events) {
  std::vector<std::string> out;
  for (const runner::PluginEvent& event : events) {
    if (const auto* e = std::get_if<runner::Unplaced>(&event)) {
      out.push_back(std::to_string(e->tick) + ": unexpected " + sim::describeCall(e->call));
    } else if (const auto* m = std::get_if<runner::Missing>(&event)) {
      out.push_back(std::to_string(m->tick) + ": ped " + std::to_string(m->ped) + " left out " +
                    sim::callName(m->expected));
    }
  }
  return out;
}

bool isVisitStart(const Calls& calls, std::size_t at, int tick, sim::Handle ped) {
  return calls[at].tick == tick && calls[at].call == sim::Call::isEntityDead &&
         static_cast<sim::Handle>(calls[at].words[0]) == ped && at > 0 &&
         calls[at - 1].call != sim::Call::playerPed;
}

std::size_t find(const Calls& calls, const std::function<bool(std::size_t)>& where) {
  for (std::size_t at = 0; at < calls.size(); ++at) {
    if (where(at)) return at;
  }
  ADD_FAILURE() << "no such call";
  return 0;
}

TEST(EventReaderTest, AVisitThatAsksIsEntityDeadTwiceIsShownByTimelineChartAndSummary) {
  runner::Scenario town;
  std::string error;
  ASSERT_TRUE(runner::loadScenario(kTown, town, error)) << error;
  const Calls played = record(town, town.ticks);
  Calls changed = played;
  const std::size_t at =
      find(changed, [&](std::size_t i) { return isVisitStart(changed, i, 2, 101); });
  changed.insert(changed.begin() + static_cast<std::ptrdiff_t>(at) + 1, changed[at]);

  // Everything but the one call is read as before.
  std::vector<runner::PluginEvent> expected = read(played);
  const std::vector<runner::PluginEvent> events = read(changed);
  EXPECT_THAT(outOfPlace(events), ElementsAreArray({"2: unexpected isEntityDead(101)"}));
  std::vector<runner::PluginEvent> without = events;
  std::erase_if(without, [](const runner::PluginEvent& e) {
    return std::holds_alternative<runner::Unplaced>(e);
  });
  EXPECT_EQ(without.size(), expected.size());
  EXPECT_TRUE(std::equal(without.begin(), without.end(), expected.begin(), expected.end(),
                         [](const runner::PluginEvent& a, const runner::PluginEvent& b) {
                           return a.index() == b.index();
                         }));

  std::vector<std::string> lines;
  runner::Report report;
  runner::startReport(report, town, town.ticks,
                      [&lines](const runner::TimelineLine& l) { lines.push_back(l.what); });
  for (const sim::LoggedCall& call : changed) runner::reportCall(report, call);
  runner::finishReport(report);
  EXPECT_THAT(lines, Contains("unexpected call isEntityDead(101)"));
  EXPECT_EQ(report.summary.unplaced, 1u);
  EXPECT_THAT(runner::formatSummary(report.summary),
              HasSubstr("calls out of place: 1 unexpected, 0 left out"));
  EXPECT_EQ(report.chart.marks[1].outOfPlace, 1u);
  EXPECT_THAT(runner::svgChart(report.chart),
              HasSubstr("tick 2: 2 key messages; a call out of place"));
}

// Two peds, 5 with a belt and a revolver, 6 with nothing; three ticks.
const char* const kTwoPeds = R"({
  "ticks": 3,
  "weapons": ["WEAPON_REVOLVER_CATTLEMAN", "WEAPON_REVOLVER_CATTLEMAN_DUALWIELD"],
  "peds": [
    {"handle": 5, "components": ["hat", "belt_mr1_002_holster"],
     "firstSlot": "WEAPON_REVOLVER_CATTLEMAN"},
    {"handle": 6, "components": ["hat"]}
  ],
  "events": [{"tick": 2, "keyPressed": 9}]
})";

struct ChangeCase {
  const char* what;
  std::function<void(Calls&)> change;
  std::vector<std::string> reported;
  bool followedByMore = false;  // what the plugin did next cannot be placed either
};

TEST(EventReaderTest, EachChangeIsReportedWhereItHappensAndReadingGoesOn) {
  const Calls played = record(scenarioOf(kTwoPeds), 3);
  auto visitOf = [](const Calls& calls, int tick, sim::Handle ped) {
    return find(calls, [&](std::size_t i) { return isVisitStart(calls, i, tick, ped); });
  };
  auto erase = [](Calls& calls, std::size_t at) {
    calls.erase(calls.begin() + static_cast<std::ptrdiff_t>(at));
  };
  auto insert = [](Calls& calls, std::size_t at, sim::LoggedCall call) {
    calls.insert(calls.begin() + static_cast<std::ptrdiff_t>(at), std::move(call));
  };
  const ChangeCase cases[] = {
      {"the existence check left out: the next visit is still read",
       [&](Calls& c) { erase(c, visitOf(c, 2, 5) + 1); },
       // The armed check comes where the existence check was due: it fits nowhere.
       {"2: unexpected pedHasWeapon(5,0xDC566A38,0,0)", "2: ped 5 left out doesEntityExist"}},
      {"a visit skipped altogether",
       [&](Calls& c) {
         const std::size_t from = visitOf(c, 3, 5);
         c.erase(c.begin() + static_cast<std::ptrdiff_t>(from),
                 c.begin() + static_cast<std::ptrdiff_t>(visitOf(c, 3, 6)));
       },
       {"3: ped 5 left out isEntityDead"}},
      {"discovery's question about the player left out",
       [&](Calls& c) {
         erase(c, find(c, [&](std::size_t i) {
                 return c[i].tick == 2 && c[i].call == sim::Call::playerPed;
               }));
       },
       {"2: ped 5 left out playerPed"}},
      {"a slot query after a component that is no belt",
       [&](Calls& c) {
         sim::LoggedCall slot = c[visitOf(c, 1, 5) + 6];
         ASSERT_EQ(slot.call, sim::Call::pedWeaponInSlot);
         slot.words[0] = 6;
         insert(c, visitOf(c, 1, 6) + 5, slot);
       },
       {"1: unexpected pedWeaponInSlot(6,0xBE5B8969,1,1)"}},
      {"the carried weapon asked of the fallback slot first",
       [&](Calls& c) {
         sim::LoggedCall& slot = c[visitOf(c, 1, 5) + 6];
         slot.words[1] = 0x18D5FA97;
       },
       {"1: unexpected pedWeaponInSlot(5,0x18D5FA97,1,1)"},
       true},
      {"the tick ends inside a visit",
       [&](Calls& c) {
         const std::size_t dead = visitOf(c, 1, 6);
         c.erase(c.begin() + static_cast<std::ptrdiff_t>(dead) + 1,
                 c.begin() + static_cast<std::ptrdiff_t>(find(c, [&](std::size_t i) {
                   return c[i].tick == 1 && c[i].call == sim::Call::scriptWait;
                 })));
       },
       {"1: ped 6 left out doesEntityExist"}},
      {"a native after the last visit",
       [&](Calls& c) {
         const std::size_t wait = find(c, [&](std::size_t i) {
           return c[i].tick == 2 && c[i].call == sim::Call::scriptWait;
         });
         sim::LoggedCall extra = c[visitOf(c, 2, 6)];
         insert(c, wait, extra);
       },
       {"2: unexpected isEntityDead(6)"}},
      {"a native between ticks",
       [&](Calls& c) {
         const std::size_t wait = find(c, [&](std::size_t i) {
           return c[i].tick == 1 && c[i].call == sim::Call::scriptWait;
         });
         sim::LoggedCall extra = c[visitOf(c, 1, 6)];
         insert(c, wait + 1, extra);
       },
       {"1: unexpected isEntityDead(6)"}},
      {"the keyboard handler calling the host",
       [&](Calls& c) {
         const std::size_t key =
             find(c, [&](std::size_t i) { return c[i].call == sim::Call::keyboardMessage; });
         sim::LoggedCall call = c[visitOf(c, 1, 6)];
         call.tick = c[key].tick;
         call.from = sim::Context::keyboard;
         insert(c, key + 1, call);
       },
       {"2: unexpected isEntityDead(6)"}},
  };
  for (const ChangeCase& c : cases) {
    Calls changed = played;
    c.change(changed);
    std::vector<std::string> reported = outOfPlace(read(changed));
    if (c.followedByMore && reported.size() > c.reported.size()) {
      reported.resize(c.reported.size());
    }
    EXPECT_THAT(reported, ElementsAreArray(c.reported)) << c.what;
  }
  EXPECT_THAT(outOfPlace(read(played)), IsEmpty());
}

TEST(EventReaderTest, AHandlerThatCallsTheHostIsNoLongerQuiet) {
  Calls calls = record(scenarioOf(kTwoPeds), 3);
  const std::size_t key =
      find(calls, [&](std::size_t i) { return calls[i].call == sim::Call::keyboardMessage; });
  sim::LoggedCall call;
  call.tick = calls[key].tick;
  call.call = sim::Call::playerPed;
  call.from = sim::Context::keyboard;
  calls.insert(calls.begin() + static_cast<std::ptrdiff_t>(key) + 1, call);
  std::vector<int> hostCalls;
  for (const runner::PluginEvent& event : read(calls)) {
    if (const auto* message = std::get_if<runner::KeyMessage>(&event)) {
      hostCalls.push_back(message->hostCalls);
    }
  }
  EXPECT_THAT(hostCalls, ElementsAreArray({1, 0}));
}

// The plugin reads as many handles as the host reports, and its buffer still holds the last
// tick's where this tick's listing wrote fewer: the reader follows the same buffer.
TEST(EventReaderTest, ACountAboveWhatWasWrittenReadsTheBufferTheWayThePluginDoes) {
  const Calls played = record(scenarioOf(kTwoPeds), 2);
  Calls changed = played;
  const std::size_t second = find(changed, [&](std::size_t i) {
    return changed[i].tick == 2 && changed[i].call == sim::Call::worldGetAllPeds;
  });
  changed[second].listed = {5};  // 6 is still in the buffer behind it, and the count says 2
  std::vector<std::string> listed;
  for (const runner::PluginEvent& event : read(changed)) {
    if (const auto* e = std::get_if<runner::Listed>(&event); e != nullptr && e->tick == 2) {
      listed.push_back(std::to_string(e->ped));
    }
  }
  EXPECT_THAT(listed, ElementsAreArray({"5", "6"}));
  EXPECT_THAT(outOfPlace(read(changed)), IsEmpty());
}

}  // namespace
}  // namespace twinholster::testing
