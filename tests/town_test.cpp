// The bundled town played in-process and read by the one reader: what happens to each ped must
// be what the rules say, worked out here from the rules and not from a run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "runner/event_reader.h"
#include "runner/play.h"
#include "runner/timeline.h"

namespace twinholster::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

const std::string kTown = TWINHOLSTER_SOURCE_DIR "/scenarios/town.json";

struct PlayedTown {
  runner::Scenario scenario;
  std::vector<runner::PluginEvent> events;
  std::map<std::int64_t, std::uint64_t> nativesByTick;  // counted from the calls themselves
  runner::PlayOutcome outcome;
};

PlayedTown playTown() {
  PlayedTown town;
  std::string error;
  EXPECT_TRUE(runner::loadScenario(kTown, town.scenario, error)) << error;
  runner::EventReader reader =
      runner::makeEventReader([&town](const runner::PluginEvent& e) { town.events.push_back(e); });
  town.outcome = runner::playHere(town.scenario, town.scenario.ticks, [&](const calls::Call& call) {
    if (calls::isNative(call.kind)) ++town.nativesByTick[call.tick];
    runner::readCall(reader, call);
  });
  runner::finishReading(reader);
  return town;
}

using Names = std::map<std::uint32_t, std::string>;

// The events that tell a ped's outcome, as "tick ped what".
std::vector<std::string> outcomes(const std::vector<runner::PluginEvent>& events) {
  std::vector<std::string> out;
  auto add = [&out](std::int64_t tick, sim::Handle ped, const std::string& what) {
    out.push_back(std::to_string(tick) + " " + std::to_string(ped) + " " + what);
  };
  Names names;
  for (const runner::PluginEvent& event : events) {
    if (const auto* named = std::get_if<runner::WeaponNamed>(&event)) {
      names[named->weapon] = named->name;
      continue;
    }
    const auto* e = std::get_if<runner::PedTick>(&event);
    if (e == nullptr) continue;
    if (e->firstTracked) add(e->tick, e->ped, "tracked");
    if (e->checkAsked && e->lost && e->checked != 0)
      add(e->tick, e->ped, "lost " + names[e->checked]);
    if (!e->given.empty()) {
      std::string what = "armed";
      for (std::size_t g = 0; g < e->given.size(); ++g) {
        what += (g == 0 ? " " : ", ") + names[e->given[g].weapon] + " at " +
                std::to_string(e->given[g].attachPoint);
      }
      if (e->fromFallbackSlot) what += " (fallback slot)";
      for (const std::uint32_t weapon : e->invalid) what += " (" + names[weapon] + " not valid)";
      add(e->tick, e->ped, what);
    } else if (e->tick == 1 && e->validAsked && !e->invalid.empty()) {
      add(e->tick, e->ped, "nothing valid: " + names[e->carried]);
    }
    if (e->dropped) {
      add(e->tick, e->ped, "dropped " + std::string(boundary::meaningOf(*e->ended).end.words));
    }
  }
  return out;
}

// Discovery tracks alive human peds other than the player's, in listing order; each tick's
// arming pass visits them in that order. Only the three revolvers have a counterpart.
std::vector<std::string> expectedOutcomes() {
  const std::string cattleman = "WEAPON_REVOLVER_CATTLEMAN";
  const std::string cattlemanDual = "WEAPON_REVOLVER_CATTLEMAN_DUALWIELD";
  const std::string schofield = "WEAPON_REVOLVER_SCHOFIELD";
  const std::string schofieldDual = "WEAPON_REVOLVER_SCHOFIELD_DUALWIELD";
  const std::string doubleAction = "WEAPON_REVOLVER_DOUBLEACTION";
  const std::string doubleActionDual = "WEAPON_REVOLVER_DOUBLEACTION_DUALWIELD";
  auto armed = [](const std::string& first, const std::string& second) {
    return "armed " + first + " at 2, " + second + " at 3";
  };
  // No counterpart registered: the carried weapon at both attach points.
  auto twice = [&armed](const std::string& weapon) {
    return armed(weapon, weapon) + " (" + weapon + "_DUALWIELD not valid)";
  };
  return {
      // 100 is the player's, 111 a horse, 113 already dead: none of them is tracked.
      "1 101 tracked",
      "1 101 " + armed(cattleman, cattlemanDual),
      "1 102 tracked",
      "1 102 " + twice("WEAPON_REPEATER_CARBINE"),
      // The marker taken off gives the counterpart.
      "1 103 tracked",
      "1 103 " + armed(doubleActionDual, doubleAction),
      // 104's components are not ready until tick 4; 106 and 108 wear no holster belt.
      "1 104 tracked",
      "1 105 tracked",
      "1 105 " + armed("WEAPON_PISTOL_MAUSER", "WEAPON_PISTOL_MAUSER") +
          " (fallback slot) (WEAPON_PISTOL_MAUSER_DUALWIELD not valid)",
      "1 106 tracked",
      "1 107 tracked",
      "1 107 nothing valid: WEAPON_KIT_CAMERA",
      "1 108 tracked",
      "1 109 tracked",
      "1 109 " + armed(doubleAction, doubleActionDual),
      "1 110 tracked",
      "1 110 " + armed(cattleman, cattlemanDual),
      // Even a revolver may have no counterpart.
      "1 114 tracked",
      "1 114 " + twice("WEAPON_REVOLVER_LEMAT"),
      // Appears at tick 2, its outfit not ready until tick 5.
      "2 115 tracked",
      // Appears and is listed twice: one record, armed the tick it is first seen.
      "3 112 tracked",
      "3 112 " + armed(schofield, schofieldDual),
      "4 104 " + armed(schofield, schofieldDual),
      "5 101 lost " + cattlemanDual,
      "5 115 " + twice("WEAPON_PISTOL_VOLCANIC"),
      "6 101 " + armed(cattleman, cattlemanDual),
      // Side by side on the list: both dropped in one pass.
      "6 109 dropped dead",
      "6 110 dropped gone",
      // The listing is empty, yet the arming pass still visits every record.
      "7 107 dropped dead",
      // The last record of the list.
      "8 112 dropped dead",
      // 105 becomes the player's ped and stays on the list; 100 is no longer the player's.
      "9 100 tracked",
      "9 100 " + armed(schofield, schofieldDual),
      "10 103 lost " + doubleAction,
      "11 103 " + armed(doubleActionDual, doubleAction),
  };
}

TEST(TownTest, EachPedIsArmedRearmedAndDroppedAsTheRulesSay) {
  const PlayedTown town = playTown();
  ASSERT_TRUE(town.outcome.played) << town.outcome.error;
  EXPECT_THAT(town.outcome.faults, IsEmpty());
  EXPECT_THAT(outcomes(town.events), ElementsAreArray(expectedOutcomes()));
}

TEST(TownTest, NoCallBreaksTheHostsRulesAndKeysMakeNoHostCall) {
  const PlayedTown town = playTown();
  std::vector<std::string> keys;
  std::vector<std::string> players;
  for (const runner::PluginEvent& event : town.events) {
    EXPECT_FALSE(std::holds_alternative<runner::OutOfPlace>(event));
    if (const auto* key = std::get_if<runner::KeyMessage>(&event)) {
      keys.push_back(std::to_string(key->tick) + " " + std::to_string(key->key()) +
                     (key->isUp() ? " up" : " down") + " calls " + std::to_string(key->hostCalls));
    } else if (const auto* player = std::get_if<runner::PlayerPed>(&event)) {
      players.push_back(std::to_string(player->tick) + " " + std::to_string(player->ped));
    }
  }
  EXPECT_THAT(keys, ElementsAre("2 72 down calls 0", "2 72 up calls 0", "6 114 down calls 0",
                                "6 114 up calls 0"));
  EXPECT_THAT(players, ElementsAre("1 100", "9 105"));
}

TEST(TownTest, SummaryCountsWhatHappenedAndTheNativesOfEachTick) {
  const PlayedTown town = playTown();
  runner::Summary summary = runner::makeSummary(town.scenario.ticks);
  for (const runner::PluginEvent& event : town.events) runner::summaryEvent(summary, event);
  EXPECT_EQ(summary.pedsSeen, 16u);
  EXPECT_EQ(summary.tracked.size(), 14u);
  EXPECT_EQ(runner::pedsArmed(summary), 11);
  EXPECT_EQ(runner::pedsArmed(summary, 2), 2);
  EXPECT_EQ(summary.dropped.size(), 4u);

  std::vector<std::uint64_t> counts;
  for (std::int64_t tick = 1; tick <= town.scenario.ticks; ++tick) {
    const auto it = town.nativesByTick.find(tick);
    counts.push_back(it == town.nativesByTick.end() ? 0 : it->second);
  }
  std::sort(counts.begin(), counts.end());
  const runner::NativesPerTick natives = runner::nativesPerTick(summary);
  EXPECT_EQ(natives.least, counts.front());
  EXPECT_EQ(natives.most, counts.back());
  EXPECT_DOUBLE_EQ(natives.median, static_cast<double>(counts[5] + counts[6]) / 2.0);
}

}  // namespace
}  // namespace twinholster::testing
