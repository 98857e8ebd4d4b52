// Scenario files: every fault is refused with the file, the place and what is wrong, and a
// staged scenario changes the world at the ticks it names and at no other.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/scenario.h"
#include "sim/game_hash.h"
#include "sim/simulator.h"

namespace twinholster::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// A scenario that reads cleanly, for the cases that break one part of it.
std::string withPeds(const std::string& peds, const std::string& events = "[]") {
  return R"({"weapons": ["WEAPON_REVOLVER_CATTLEMAN", {"name": "WEAPON_KIT_CAMERA", "valid": false}],
             "peds": )" +
         peds + R"(, "events": )" + events + "}";
}

const std::string kOnePed = R"([{"handle": 101, "firstSlot": "WEAPON_REVOLVER_CATTLEMAN"}])";

struct BadFile {
  const char* why;
  std::string text;
  std::string error;  // the whole message, or its start for the parser's own wording
};

TEST(ScenarioFileTest, RefusesEachFaultNamingFilePlaceAndWhat) {
  const BadFile cases[] = {
      {"not JSON", "{\"peds\": [}", "bad.json:1:11: not valid JSON: syntax error"},
      {"empty file", "", "bad.json:1:1: not valid JSON: "},
      {"line and column on a later line", "{\n  \"ticks\": 3\n  \"peds\": []\n}",
       "bad.json:3:8: not valid JSON: syntax error"},
      {"a whole file that is not an object", "[]",
       "bad.json: /: expected an object, found an array"},
      {"unknown key at the top", R"({"pedz": []})",
       "bad.json: /pedz: unknown key \"pedz\" (known here: title, about, ticks, player, weapons, "
       "peds, events)"},
      {"unknown key in a ped", withPeds(R"([{"handle": 101, "hat": "x"}])"),
       "bad.json: /peds/0/hat: unknown key \"hat\" (known here: handle, name, human, components, "
       "componentsReadyAt, firstSlot, fallbackSlot)"},
      {"a key given twice, which the parser would settle silently",
       withPeds(R"([{"handle": 101}, {"handle": 102, "human": true, "human": false}])"),
       "bad.json: /peds/1/human: key given twice"},
      {"a ped without a handle", withPeds(R"([{"name": "nobody"}])"),
       "bad.json: /peds/0: a ped needs a \"handle\""},
      {"a handle as text", withPeds(R"([{"handle": "101"}])"),
       "bad.json: /peds/0/handle: expected a ped handle (a whole number), found a string"},
      {"a fractional handle", withPeds(R"([{"handle": 101.5}])"),
       "bad.json: /peds/0/handle: expected a ped handle (a whole number), found a number with a "
       "fraction or an exponent"},
      {"a handle beyond 32 bits", withPeds(R"([{"handle": 2147483648}])"),
       "bad.json: /peds/0/handle: a ped handle must be from -2147483648 to 2147483647, not "
       "2147483648"},
      {"a handle declared twice", withPeds(R"([{"handle": 101}, {"handle": 101}])"),
       "bad.json: /peds/1/handle: ped 101 is already declared at /peds/0"},
      {"human as text", withPeds(R"([{"handle": 101, "human": "yes"}])"),
       "bad.json: /peds/0/human: expected true or false, found a string"},
      {"components not a list", withPeds(R"([{"handle": 101, "components": "belt"}])"),
       "bad.json: /peds/0/components: expected an array, found a string"},
      {"a component that is not a name", withPeds(R"([{"handle": 101, "components": ["a", 7]}])"),
       "bad.json: /peds/0/components/1: expected a string, found a number"},
      {"a negative ready tick", withPeds(R"([{"handle": 101, "componentsReadyAt": -2}])"),
       "bad.json: /peds/0/componentsReadyAt: a tick (ticks count from 1) must be from 1 to 100000, "
       "not -2"},
      {"an unknown weapon in a slot",
       withPeds(R"([{"handle": 101, "fallbackSlot": "WEAPON_BOW"}])"),
       "bad.json: /peds/0/fallbackSlot: unknown weapon \"WEAPON_BOW\" (not registered under "
       "/weapons)"},
      {"weapons not a list", R"({"weapons": {"name": "WEAPON_BOW"}})",
       "bad.json: /weapons: expected an array, found an object"},
      {"a weapon that is a number", R"({"weapons": [12]})",
       "bad.json: /weapons/0: expected a weapon name or an object with \"name\" and \"valid\", "
       "found a number"},
      {"validity as text", R"({"weapons": [{"name": "WEAPON_BOW", "valid": "no"}]})",
       "bad.json: /weapons/0/valid: expected true or false, found a string"},
      {"an empty weapon name", R"({"weapons": [""]})",
       "bad.json: /weapons/0: a weapon name cannot be empty"},
      {"one weapon twice, in another letter case", R"({"weapons": ["WEAPON_BOW", "weapon_bow"]})",
       "bad.json: /weapons/1: weapon \"weapon_bow\" is already registered at /weapons/0 (names "
       "differing only in letter case are one weapon)"},
      {"no ticks at all", R"({"ticks": 0})",
       "bad.json: /ticks: the number of ticks must be from 1 to 100000, not 0"},
      {"a player nobody declared", R"({"player": 100})",
       "bad.json: /player: ped 100 is not declared under /peds"},
      {"a negative event tick", withPeds(kOnePed, R"([{"tick": -3, "dies": 101}])"),
       "bad.json: /events/0/tick: a tick (ticks count from 1) must be from 1 to 100000, not -3"},
      {"an event at tick 0, before any tick", withPeds(kOnePed, R"([{"tick": 0, "dies": 101}])"),
       "bad.json: /events/0/tick: a tick (ticks count from 1) must be from 1 to 100000, not 0"},
      {"an event without a tick", withPeds(kOnePed, R"([{"dies": 101}])"),
       "bad.json: /events/0: an event needs a \"tick\""},
      {"an event that does nothing", withPeds(kOnePed, R"([{"tick": 2}])"),
       "bad.json: /events/0: an event needs one of appears, dies, vanishes, listedTwice, loses, "
       "becomesPlayer, keyPressed, listingEmpty"},
      {"an event that does two things",
       withPeds(kOnePed, R"([{"tick": 2, "dies": 101, "vanishes": 101}])"),
       "bad.json: /events/0/vanishes: an event does one thing, but this one also says \"dies\""},
      {"an unknown event", withPeds(kOnePed, R"([{"tick": 2, "explodes": 101}])"),
       "bad.json: /events/0/explodes: unknown key \"explodes\" (known here: tick, appears, dies, "
       "vanishes, listedTwice, loses, becomesPlayer, keyPressed, listingEmpty)"},
      {"an event about an undeclared ped", withPeds(kOnePed, R"([{"tick": 2, "dies": 999}])"),
       "bad.json: /events/0/dies: ped 999 is not declared under /peds"},
      {"an unknown weapon lost",
       withPeds(kOnePed, R"([{"tick": 2, "loses": {"ped": 101, "weapon": "WEAPON_BOW"}}])"),
       "bad.json: /events/0/loses/weapon: unknown weapon \"WEAPON_BOW\" (not registered under "
       "/weapons)"},
      {"a loss without its weapon", withPeds(kOnePed, R"([{"tick": 2, "loses": {"ped": 101}}])"),
       "bad.json: /events/0/loses: \"loses\" needs a \"ped\" and a \"weapon\""},
      {"a key beyond 32 bits", withPeds(kOnePed, R"([{"tick": 2, "keyPressed": 4294967296}])"),
       "bad.json: /events/0/keyPressed: a key code must be from 0 to 4294967295, not 4294967296"},
      {"listingEmpty false", withPeds(kOnePed, R"([{"tick": 2, "listingEmpty": false}])"),
       "bad.json: /events/0/listingEmpty: \"listingEmpty\" takes only true"},
      {"an event before the ped appears (events may stand in any order)",
       withPeds(kOnePed, R"([{"tick": 4, "appears": 101}, {"tick": 2, "dies": 101}])"),
       "bad.json: /events/1: ped 101 is not in the world at tick 2 (it has not appeared yet)"},
      {"an event after the ped vanished",
       withPeds(kOnePed, R"([{"tick": 2, "vanishes": 101}, {"tick": 3, "becomesPlayer": 101}])"),
       "bad.json: /events/1: ped 101 is not in the world at tick 3 (it has vanished)"},
      {"a ped that appears twice",
       withPeds(kOnePed, R"([{"tick": 2, "appears": 101}, {"tick": 3, "appears": 101}])"),
       "bad.json: /events/1: ped 101 appears a second time"},
      {"a ped that dies twice",
       withPeds(kOnePed, R"([{"tick": 2, "dies": 101}, {"tick": 3, "dies": 101}])"),
       "bad.json: /events/1: ped 101 is already dead at tick 3"},
      {"a ped listed twice in an empty listing",
       withPeds(kOnePed, R"([{"tick": 2, "listedTwice": 101}, {"tick": 2, "listingEmpty": true}])"),
       "bad.json: /events/0: tick 2 also has an empty listing, which lists nobody twice"},
  };
  for (const BadFile& c : cases) {
    runner::Scenario scenario;
    scenario.title = "untouched";
    std::string error;
    EXPECT_FALSE(runner::parseScenario(c.text, "bad.json", scenario, error)) << c.why;
    EXPECT_THAT(error, StartsWith(c.error)) << c.why;
    // A refused file leaves nothing half-read behind.
    EXPECT_EQ(scenario.title, "untouched") << c.why;
    EXPECT_THAT(scenario.peds, IsEmpty()) << c.why;
  }
}

TEST(ScenarioFileTest, AMissingFileIsNamed) {
  runner::Scenario scenario;
  std::string error;
  EXPECT_FALSE(runner::loadScenario("no/such/town.json", scenario, error));
  EXPECT_THAT(error, StartsWith("no/such/town.json: cannot be read: "));
}

TEST(ScenarioFileTest, ReadsEveryPartAndSortsEventsByTick) {
  const std::string text = R"({
    "title": "t", "ticks": 5, "player": 100,
    "weapons": ["WEAPON_A", {"name": "WEAPON_B", "valid": false}],
    "peds": [{"handle": 100},
             {"handle": -7, "name": "n", "human": false, "components": ["c0", "c1"],
              "componentsReadyAt": 3, "firstSlot": "WEAPON_A", "fallbackSlot": "WEAPON_B"}],
    "events": [{"tick": 4, "keyPressed": 4294967295}, {"tick": 2, "dies": -7},
               {"tick": 4, "listingEmpty": true}]
  })";
  runner::Scenario s;
  std::string error;
  ASSERT_TRUE(runner::parseScenario(text, "good.json", s, error)) << error;
  EXPECT_EQ(s.file, "good.json");
  EXPECT_EQ(s.ticks, 5);
  EXPECT_EQ(s.player, 100);
  ASSERT_EQ(s.weapons.size(), 2u);
  EXPECT_TRUE(s.weapons[0].valid);
  EXPECT_FALSE(s.weapons[1].valid);
  ASSERT_EQ(s.peds.size(), 2u);
  const runner::DeclaredPed& ped = s.peds[1];
  EXPECT_EQ(ped.handle, -7);
  EXPECT_FALSE(ped.human);
  EXPECT_THAT(ped.components, ElementsAre("c0", "c1"));
  EXPECT_EQ(ped.componentsReadyAt, 3);
  EXPECT_EQ(ped.firstSlot, "WEAPON_A");
  EXPECT_EQ(ped.fallbackSlot, "WEAPON_B");
  ASSERT_EQ(s.events.size(), 3u);
  EXPECT_EQ(s.events[0].kind, runner::EventKind::dies);
  EXPECT_EQ(s.events[1].kind, runner::EventKind::keyPressed);
  EXPECT_EQ(s.events[1].key, 4294967295u);
  EXPECT_EQ(s.events[2].kind, runner::EventKind::listingEmpty);
}

TEST(ScenarioFileTest, ARunLastsTwoTicksPastTheLastTickNamedUnlessTold) {
  runner::Scenario s;
  std::string error;
  ASSERT_TRUE(runner::parseScenario(
      withPeds(R"([{"handle": 1, "componentsReadyAt": 9}])", R"([{"tick": 4, "keyPressed": 1}])"),
      "f.json", s, error))
      << error;
  EXPECT_EQ(s.ticks, 11);
  ASSERT_TRUE(runner::parseScenario("{}", "f.json", s, error)) << error;
  EXPECT_EQ(s.ticks, 2);
}

// Stages a scenario and plays its changes up to a tick, as the host does at each tick's start.
class StagedScenarioTest : public ::testing::Test {
 protected:
  void SetUp() override { sim::resetSimulator(); }

  void stage(const std::string& peds, const std::string& events) {
    runner::Scenario scenario;
    std::string error;
    ASSERT_TRUE(runner::parseScenario(withPeds(peds, events), "s.json", scenario, error)) << error;
    runner::stageScenario(scenario, sim::simulator());
  }
  void playTo(int tick) {
    sim::Simulator& sim = sim::simulator();
    sim.lastTick = tick;
    while (sim::advanceTick()) {
    }
  }
  sim::World& world() { return sim::simulator().world; }
  std::vector<sim::Handle> listing() {
    if (world().listing) return *world().listing;
    std::vector<sim::Handle> out;
    for (const sim::SimPed& ped : world().peds) {
      if (ped.exists) out.push_back(ped.handle);
    }
    return out;
  }
};

TEST_F(StagedScenarioTest, PedsGetTheirClothesSlotsAndReadinessFromTheFile) {
  stage(R"([{"handle": 101, "human": false, "components": ["belt_mr1_002_holster", "HAT"],
              "componentsReadyAt": 3, "fallbackSlot": "WEAPON_KIT_CAMERA"}])",
        "[]");
  playTo(1);
  const sim::SimPed* ped = sim::findPed(world(), 101);
  ASSERT_NE(ped, nullptr);
  EXPECT_FALSE(ped->human);
  EXPECT_THAT(ped->components, ElementsAre(0x9E6BDFDFu, sim::gameHash("hat")));
  EXPECT_EQ(ped->firstSlotWeapon, 0u);
  EXPECT_EQ(ped->fallbackSlotWeapon, sim::gameHash("WEAPON_KIT_CAMERA"));
  const sim::WeaponInfo* camera = sim::findWeapon(world(), ped->fallbackSlotWeapon);
  ASSERT_NE(camera, nullptr);
  EXPECT_FALSE(camera->valid);
  EXPECT_FALSE(ped->componentsReady);
  playTo(2);
  EXPECT_FALSE(sim::findPed(world(), 101)->componentsReady);
  playTo(3);
  EXPECT_TRUE(sim::findPed(world(), 101)->componentsReady);
}

TEST_F(StagedScenarioTest, PedEventsTakeEffectAtTheStartOfTheirTick) {
  stage(R"([{"handle": 101, "firstSlot": "WEAPON_REVOLVER_CATTLEMAN"}, {"handle": 102},
            {"handle": 103}, {"handle": 104}])",
        R"([{"tick": 2, "appears": 104}, {"tick": 3, "dies": 101}, {"tick": 3, "vanishes": 102},
            {"tick": 4, "becomesPlayer": 103},
            {"tick": 4, "loses": {"ped": 101, "weapon": "WEAPON_REVOLVER_CATTLEMAN"}}])");
  const std::uint32_t revolver = sim::gameHash("WEAPON_REVOLVER_CATTLEMAN");
  playTo(1);
  sim::findPed(world(), 101)->held.push_back({revolver, 2});
  EXPECT_THAT(listing(), ElementsAre(101, 102, 103));
  playTo(2);
  EXPECT_THAT(listing(), ElementsAre(101, 102, 103, 104));
  EXPECT_FALSE(sim::findPed(world(), 101)->dead);
  playTo(3);
  EXPECT_TRUE(sim::findPed(world(), 101)->dead);
  EXPECT_FALSE(sim::findPed(world(), 102)->exists);
  EXPECT_THAT(listing(), ElementsAre(101, 103, 104));  // the dead are listed, the vanished not
  EXPECT_EQ(world().player, 0);
  EXPECT_TRUE(sim::holdsWeapon(*sim::findPed(world(), 101), revolver));
  playTo(4);
  EXPECT_EQ(world().player, 103);
  EXPECT_FALSE(sim::holdsWeapon(*sim::findPed(world(), 101), revolver));
}

TEST_F(StagedScenarioTest, ListingChangesLastOneTick) {
  stage(R"([{"handle": 101}, {"handle": 102}])",
        R"([{"tick": 2, "listedTwice": 101}, {"tick": 3, "listingEmpty": true}])");
  const std::vector<std::vector<sim::Handle>> expected = {
      {101, 102}, {101, 102, 101}, {}, {101, 102}};
  for (int tick = 1; tick <= 4; ++tick) {
    playTo(tick);
    EXPECT_EQ(listing(), expected[static_cast<std::size_t>(tick - 1)]) << "tick " << tick;
  }
}

void ignoreKey(std::uint32_t, std::uint16_t, std::uint8_t, std::int32_t, std::int32_t, std::int32_t,
               std::int32_t) {}

TEST_F(StagedScenarioTest, AKeyPressReachesTheHandlerAsDownThenUp) {
  stage(kOnePed, R"([{"tick": 2, "keyPressed": 72}])");
  sim::simulator().keyHandler = ignoreKey;
  std::vector<std::string> logged;
  sim::simulator().onCall = [&](const sim::LoggedCall& call) {
    logged.push_back(sim::formatCall(call));
  };
  playTo(3);
  EXPECT_THAT(logged, ElementsAre("tick 2  keyboardMessage(72,1,0,0,0,0,0) -> 0",
                                  "tick 2  keyboardMessage(72,1,0,0,0,1,1) -> 0"));
}

}  // namespace
}  // namespace twinholster::testing
