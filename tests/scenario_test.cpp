// Scenario files: every fault is refused with the file, the place and what is wrong, and a
// staged scenario changes the world at the ticks it names and at no other.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "calls/call_line.h"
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
  // The texts are spliced in as raw JSON, so a caller can pass a fragment that is itself broken.
  // Both weapons are registered, at /weapons/0 and /weapons/1, but only the first is valid; cases
  // that need an unknown weapon therefore name another one, such as WEAPON_BOW. No "ticks" key is
  // given, so the run's length follows from the ticks that peds and events name.
  return R"({"weapons": ["WEAPON_REVOLVER_CATTLEMAN", {"name": "WEAPON_KIT_CAMERA", "valid": false}],
             "peds": )" +
         peds + R"(, "events": )" + events + "}";
}

// The least that event cases need: handle 101 is declared, and its slot names a weapon that
// withPeds registers, so the only fault left in such a case is the event's own.
const std::string kOnePed = R"([{"handle": 101, "firstSlot": "WEAPON_REVOLVER_CATTLEMAN"}])";

// One refusal to check. The text is a std::string, not a C string, because some cases hold NUL
// bytes and are built with an explicit length.
struct BadFile {
  const char* why;
  std::string text;
  std::string error;  // the whole message, or its start for the parser's own wording
};

// Runs each case against a fresh scenario. The checks are EXPECT and not ASSERT, so one failing
// case doesn't hide those after it; the case's "why" is printed with the failure to tell which row
// it was.
void expectEachRefused(const std::vector<BadFile>& cases) {
  for (const BadFile& c : cases) {
    runner::Scenario scenario;
    scenario.title = "untouched";
    std::string error;
    EXPECT_FALSE(runner::parseScenario(c.text, "bad.json", scenario, error)) << c.why;
    // Only the start is compared, so a row may stop before words it doesn't want to pin, such as
    // the JSON parser's own. The price is that a row giving a full message would still pass if
    // more text were added after it.
    EXPECT_THAT(error, StartsWith(c.error)) << c.why;
    // A refused file leaves nothing half-read behind.
    EXPECT_EQ(scenario.title, "untouched") << c.why;
    // A new scenario starts without peds, so one found here could only come from the refused text.
    // Together with the title set above, this shows that the result is handed over only once the
    // whole file has passed.
    EXPECT_THAT(scenario.peds, IsEmpty()) << c.why;
  }
}

TEST(ScenarioFileTest, RefusesEachFaultNamingFilePlaceAndWhat) {
  // Faults in the JSON itself are placed by line and column, faults in its content by a pointer
  // such as /peds/0/hat. The column is where the offending token ends: in the three-line case the
  // unexpected "peds" starts at column 3 and its closing quote stands at column 8. An index under
  // /events is the event's place in the file, though the checks follow the ticks: dying at tick 2
  // before appearing at tick 4 is blamed on /events/1, the second one written.
  expectEachRefused({
      {"not JSON", "{\"peds\": [}", "bad.json:1:11: not valid JSON: syntax error"},
      {"empty file", "", "bad.json:1:1: not valid JSON: "},
      {"a NUL byte, after which the parser would see nothing",
       std::string("{\"ticks\": 3}\n \0 {{{", 19),
       "bad.json:2:2: not valid JSON: a NUL byte, which JSON allows only escaped in a string"},
      {"a fault before a NUL byte comes first", std::string("{\"ticks\" 3}\0", 13),
       "bad.json:1:10: not valid JSON: syntax error"},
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
       "bad.json: /peds/0/handle: expected a ped handle (a whole number), found 101.5"},
      {"a handle beyond 32 bits", withPeds(R"([{"handle": 2147483648}])"),
       "bad.json: /peds/0/handle: out of range: a ped handle must be from -2147483648 to "
       "2147483647, not 2147483648"},
      {"a handle declared twice", withPeds(R"([{"handle": 101}, {"handle": 101}])"),
       "bad.json: /peds/1/handle: ped 101 is already declared at /peds/0"},
      {"human as text", withPeds(R"([{"handle": 101, "human": "yes"}])"),
       "bad.json: /peds/0/human: expected true or false, found a string"},
      {"components not a list", withPeds(R"([{"handle": 101, "components": "belt"}])"),
       "bad.json: /peds/0/components: expected an array, found a string"},
      {"a component that is not a name", withPeds(R"([{"handle": 101, "components": ["a", 7]}])"),
       "bad.json: /peds/0/components/1: expected a string, found a number"},
      {"a negative ready tick", withPeds(R"([{"handle": 101, "componentsReadyAt": -2}])"),
       "bad.json: /peds/0/componentsReadyAt: out of range: a tick must be from 1 to 100000, not "
       "-2"},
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
      {"two names the game's hash does not tell apart", R"({"weapons": ["W5740", "W9204"]})",
       "bad.json: /weapons/1: weapon \"W9204\" is already registered at /weapons/0 as \"W5740\", "
       "whose name the game hashes alike, so they are one weapon"},
      {"no ticks at all", R"({"ticks": 0})",
       "bad.json: /ticks: out of range: the number of ticks must be from 1 to 100000, not 0"},
      {"a player nobody declared", R"({"player": 100})",
       "bad.json: /player: ped 100 is not declared under /peds"},
      {"a negative event tick", withPeds(kOnePed, R"([{"tick": -3, "dies": 101}])"),
       "bad.json: /events/0/tick: out of range: a tick must be from 1 to 100000, not -3"},
      {"an event at tick 0, before any tick", withPeds(kOnePed, R"([{"tick": 0, "dies": 101}])"),
       "bad.json: /events/0/tick: out of range: a tick must be from 1 to 100000, not 0"},
      {"an event without a tick", withPeds(kOnePed, R"([{"dies": 101}])"),
       "bad.json: /events/0: an event needs a \"tick\""},
      {"an event that does nothing", withPeds(kOnePed, R"([{"tick": 2}])"),
       "bad.json: /events/0: an event needs one of appears, dies, vanishes, listedTwice, loses, "
       "becomesPlayer, keyPressed, listingEmpty, restartsScript"},
      {"an event that does two things",
       withPeds(kOnePed, R"([{"tick": 2, "dies": 101, "vanishes": 101}])"),
       "bad.json: /events/0/vanishes: an event does one thing, but this one also says \"dies\""},
      {"an unknown event", withPeds(kOnePed, R"([{"tick": 2, "explodes": 101}])"),
       "bad.json: /events/0/explodes: unknown key \"explodes\" (known here: tick, appears, dies, "
       "vanishes, listedTwice, loses, becomesPlayer, keyPressed, listingEmpty, restartsScript)"},
      {"an event about an undeclared ped", withPeds(kOnePed, R"([{"tick": 2, "dies": 999}])"),
       "bad.json: /events/0/dies: ped 999 is not declared under /peds"},
      {"an unknown weapon lost",
       withPeds(kOnePed, R"([{"tick": 2, "loses": {"ped": 101, "weapon": "WEAPON_BOW"}}])"),
       "bad.json: /events/0/loses/weapon: unknown weapon \"WEAPON_BOW\" (not registered under "
       "/weapons)"},
      {"a loss without its weapon", withPeds(kOnePed, R"([{"tick": 2, "loses": {"ped": 101}}])"),
       "bad.json: /events/0/loses: \"loses\" needs a \"ped\" and a \"weapon\""},
      {"a key beyond 32 bits", withPeds(kOnePed, R"([{"tick": 2, "keyPressed": 4294967296}])"),
       "bad.json: /events/0/keyPressed: out of range: a key code must be from 0 to 4294967295, not "
       "4294967296"},
      {"listingEmpty false", withPeds(kOnePed, R"([{"tick": 2, "listingEmpty": false}])"),
       "bad.json: /events/0/listingEmpty: \"listingEmpty\" takes only true"},
      {"restartsScript false", withPeds(kOnePed, R"([{"tick": 2, "restartsScript": false}])"),
       "bad.json: /events/0/restartsScript: \"restartsScript\" takes only true"},
      {"restartsScript as a number", withPeds(kOnePed, R"([{"tick": 2, "restartsScript": 1}])"),
       "bad.json: /events/0/restartsScript: expected true or false, found a number"},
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
  });
}

// The parser hands over numbers it cannot hold as an integer as their spelling, each refused
// where it stands as out of range; one beyond long double ends its reading, and is refused there
// as beyond any number a scenario holds, whatever part it stands in and whatever follows it.
TEST(ScenarioFileTest, NumbersOutOfRangeSaySoWithTheRangeWhateverTheirSpelling) {
  // Shared openings of the range messages; each row adds the number as it was spelled in the file.
  // That proves the spelling is carried through and not a value converted and printed again.
  const std::string ticks =
      "bad.json: /ticks: out of range: the number of ticks must be from 1 to 100000, not ";
  const std::string handle =
      "bad.json: /peds/0/handle: out of range: a ped handle must be from -2147483648 to "
      "2147483647, not ";
  // Builds the message for numbers at which reading itself stops. It names no range, because the
  // place may be one that takes no number at all, such as /title.
  const auto beyond = [](const std::string& place, const std::string& number) {
    return "bad.json: " + place + ": the number " + number + " is beyond any a scenario holds";
  };
  // With x86's long double, 1e400 is too large for a double (about 1.8e308) but can still be held,
  // while 1e5000 cannot (about 1.2e4932); hence the two kinds of message. Range is judged before
  // wholeness: 0.5 ticks is below 1 and so out of range, while 2.5 lies within it and is refused
  // as not whole. 100000.0000000000000001 would round to exactly 100000 as a double, so it is
  // refused only if its digits are compared. A spelling of 400 digits is quoted up to 80, then
  // "...".
  expectEachRefused({
      {"too large for a double", R"({"ticks": 1e400})", ticks + "1e400"},
      {"too small for a double", R"({"ticks": -1e400})", ticks + "-1e400"},
      {"too large for a double, in a ped",
       withPeds(R"([{"handle": 101, "componentsReadyAt": 1e400}])"),
       "bad.json: /peds/0/componentsReadyAt: out of range: a tick must be from 1 to 100000, not "
       "1e400"},
      {"too large for a double, as a digit string", R"({"ticks": )" + std::string(400, '9') + "}",
       ticks + std::string(80, '9') + "..."},
      {"an exponent beyond any digit count", R"({"ticks": 1e-99999999999999999999})",
       ticks + "1e-99999999999999999999"},
      {"beyond 64 bits", R"({"ticks": 99999999999999999999999})",
       ticks + "99999999999999999999999"},
      {"the largest unsigned 64-bit number", R"({"ticks": 18446744073709551615})",
       ticks + "18446744073709551615"},
      {"one past the largest signed 64-bit number",
       withPeds(R"([{"handle": 9223372036854775808}])"), handle + "9223372036854775808"},
      {"one below the least signed 64-bit number",
       withPeds(R"([{"handle": -9223372036854775809}])"), handle + "-9223372036854775809"},
      {"a fraction below the range", R"({"ticks": 0.5})", ticks + "0.5"},
      {"a fraction a hair above the range", R"({"ticks": 100000.0000000000000001})",
       ticks + "100000.0000000000000001"},
      {"a handle a half below the range", withPeds(R"([{"handle": -2147483648.5}])"),
       handle + "-2147483648.5"},
      {"zero spelled with a huge exponent keeps its spelling", R"({"ticks": 0e999})",
       ticks + "0e999"},
      {"beyond any number the parser holds", R"({"ticks": 1e5000})", beyond("/ticks", "1e5000")},
      {"beyond any number the parser holds, where no number goes", R"({"title": -1e5000})",
       beyond("/title", "-1e5000")},
      {"beyond any number the parser holds, inside a part",
       withPeds(R"([{"handle": 101, "components": ["a", 1e5000]}])"),
       beyond("/peds/0/components/1", "1e5000")},
      {"beyond any number the parser holds, before what the part lacks",
       R"({"peds": [{"name": 1e5000, "handle": 1}]})", beyond("/peds/0/name", "1e5000")},
      {"beyond any number the parser holds, the whole text", "1e5000", beyond("/", "1e5000")},
      {"beyond any number the parser holds, and the text after it is not read",
       R"({"ticks": 1e5000 garbage)", beyond("/ticks", "1e5000")},
      {"beyond any number the parser holds, by its exponent",
       R"({"ticks": 1e99999999999999999999})", beyond("/ticks", "1e99999999999999999999")},
      {"a fraction within the range", R"({"ticks": 2.5})",
       "bad.json: /ticks: expected the number of ticks (a whole number), found 2.5"},
      {"a fraction too small for a double", withPeds(R"([{"handle": 1e-400}])"),
       "bad.json: /peds/0/handle: expected a ped handle (a whole number), found 1e-400"},
      {"a huge number in a place that takes no number", R"({"title": 1e400})",
       "bad.json: /title: expected a string, found a number"},
      {"two numbers without a comma are no number", R"({"peds": [1 2e400]})",
       "bad.json:1:17: not valid JSON: syntax error while parsing array - unexpected number "
       "literal; expected ']'"},
      {"a huge number beside a syntax error keeps its own spelling", R"({"ticks": 1e400e5})",
       "bad.json:1:16: not valid JSON: syntax error while parsing object - invalid literal; last "
       "read: '1e400e'"},
  });
}

// Counterpart of the refusals above: what counts is whether the value is whole, not whether it is
// written with a point or an exponent.
TEST(ScenarioFileTest, WholeNumbersAreTakenInAnySpelling) {
  runner::Scenario s;
  std::string error;
  // Each number here is whole only once worked out: 1e3 is 1000, -70e-1 is -7, 0.2e1 is 2, and
  // 4.294967295e9 is 4294967295, the highest key code allowed.
  ASSERT_TRUE(runner::parseScenario(
      R"({"ticks": 1e3, "title": "1e400 0e999", "player": -7.0,
          "peds": [{"handle": -70e-1, "componentsReadyAt": 2.000}],
          "events": [{"tick": 0.2e1, "keyPressed": 4.294967295e9}]})",
      "f.json", s, error))
      << error;
  EXPECT_EQ(s.ticks, 1000);
  EXPECT_EQ(s.title, "1e400 0e999");  // numbers inside a text are text
  // The player is spelled -7.0 and the ped's handle -70e-1. The file is accepted only because both
  // are compared as the value -7, since a player must be a declared ped.
  EXPECT_EQ(s.player, -7);
  ASSERT_EQ(s.peds.size(), 1u);
  EXPECT_EQ(s.peds[0].componentsReadyAt, 2);
  ASSERT_EQ(s.events.size(), 1u);
  EXPECT_EQ(s.events[0].tick, 2);
  EXPECT_EQ(s.events[0].key, 4294967295u);
}

// Every text of a file reaches a terminal or the chart; none may carry a control character,
// and messages show what they quote escaped.
TEST(ScenarioFileTest, RefusesTextsHoldingControlCharacters) {
  // The common end of these messages, kept in one place. Rows that leave it out test another rule,
  // such as the escaping or the cutting of quoted text.
  const std::string rule = ", and no text of a scenario may hold one";
  expectEachRefused({
      {"a NUL inside a weapon name", R"({"weapons": ["WEAPON_BOW\u0000X"]})",
       R"(bad.json: /weapons/0: "WEAPON_BOW\x00X" holds the control character U+0000)" + rule},
      {"a NUL inside a weapon's object name", R"({"weapons": [{"name": "WEAPON\u0000"}]})",
       R"(bad.json: /weapons/0/name: "WEAPON\x00" holds the control character U+0000)" + rule},
      {"an escape in a ped name", withPeds(R"([{"handle": 101, "name": "\u001b[2Jx"}])"),
       R"(bad.json: /peds/0/name: "\x1B[2Jx" holds the control character U+001B)" + rule},
      {"a tab in a component", withPeds(R"([{"handle": 101, "components": ["belt\t"]}])"),
       R"(bad.json: /peds/0/components/0: "belt\x09" holds the control character U+0009)" + rule},
      {"a C1 control in the title", R"({"title": "a\u009bb"})",
       R"(bad.json: /title: "a\xC2\x9Bb" holds the control character U+009B)" + rule},
      {"a DEL in the free text", R"({"about": "x\u007f"})",
       R"(bad.json: /about: "x\x7F" holds the control character U+007F)" + rule},
      {"a control in a slot's weapon name", withPeds(R"([{"handle": 101, "firstSlot": "W\n"}])"),
       R"(bad.json: /peds/0/firstSlot: "W\x0A" holds the control character U+000A)" + rule},
      {"an unknown key holding an escape is shown escaped", R"({"a\u001bb": 1})",
       R"(bad.json: /a\x1Bb: unknown key "a\x1Bb" (known here:)"},
      {"a byte that is not UTF-8 is shown escaped", "{\"title\": \"a\xFF\"}",
       R"(bad.json:1:13: not valid JSON: syntax error while parsing value - invalid string: )"
       R"(ill-formed UTF-8 byte; last read: '"a\xFF')"},
      {"the parser's quote of a long text is cut short too",
       R"({"title": ")" + std::string(100000, 'T'),
       "bad.json:1:100012: not valid JSON: syntax error while parsing value - invalid string: "
       "missing closing quote; last read: '\"" +
           std::string(79, 'T') + "...'"},
      {"a long text is cut short in the message",
       R"({"weapons": [")" + std::string(200, 'W') +
           R"("], "peds": [{"handle": 1, "firstSlot": ")" + std::string(200, 'V') + R"("}]})",
       "bad.json: /peds/0/firstSlot: unknown weapon \"" + std::string(80, 'V') +
           "...\" (not registered under /weapons)"},
  });
}

// Each of these files is well formed and within the ranges, yet some part of it could have no
// effect when played. Refusing it tells the writer of the file, who would otherwise see a run in
// which nothing happens.
TEST(ScenarioFileTest, RefusesWhatThePlayWouldSilentlyIgnore) {
  // An event past the end is a fault only against a length the file sets itself; without "ticks"
  // the run is made long enough for its events. In the last row the restarts at tick 3 are events
  // 0 and 3, with a restart at tick 2 and a key press at tick 3 between them. The one written
  // later is blamed, and sharing a tick with a key press is no fault.
  expectEachRefused({
      {"a ped with the game's \"no entity\" handle", withPeds(R"([{"handle": 0}])"),
       "bad.json: /peds/0/handle: handle 0 is the game's \"no entity\" and cannot be a ped's"},
      {"the player as handle 0", R"({"peds": [{"handle": 5}], "player": 0})",
       "bad.json: /player: ped 0 is the game's \"no entity\", never a declared ped"},
      {"an event about handle 0", withPeds(kOnePed, R"([{"tick": 2, "dies": 0}])"),
       "bad.json: /events/0/dies: ped 0 is the game's \"no entity\", never a declared ped"},
      {"an event past the file's own ticks",
       R"({"ticks": 3, "peds": [{"handle": 5}], "events": [{"tick": 2, "dies": 5},
                                                            {"tick": 50, "vanishes": 5}]})",
       "bad.json: /events/1/tick: tick 50 is past the end of the run: /ticks is 3"},
      {"a restart past the file's own ticks",
       R"({"ticks": 3, "events": [{"tick": 4, "restartsScript": true}]})",
       "bad.json: /events/0/tick: tick 4 is past the end of the run: /ticks is 3"},
      {"a restart at the first tick, where the script starts anyway",
       R"({"events": [{"tick": 1, "restartsScript": true}]})",
       "bad.json: /events/0/tick: the script starts at tick 1 anyway: a restart is for a later "
       "tick"},
      {"two restarts in one tick (events may stand in any order)",
       R"({"events": [{"tick": 3, "restartsScript": true}, {"tick": 2, "restartsScript": true},
                      {"tick": 3, "keyPressed": 1}, {"tick": 3, "restartsScript": true}]})",
       "bad.json: /events/3: the script already starts afresh at tick 3"},
  });
}

TEST(ScenarioFileTest, RefusesKeysGivenTwiceAndNestingDeeperThanAnyScenarioHas) {
  // One object with 21 different keys, "handle" and k0 to k19, and then k7 again. The keys k0 to
  // k19 are unknown in a ped as well, so the row also shows that the repeated key is reported
  // ahead of the unknown ones.
  std::string manyKeys = R"({"peds": [{"handle": 1)";
  for (int i = 0; i < 20; ++i) manyKeys += R"(, "k)" + std::to_string(i) + R"(": 0)";
  manyKeys += R"(, "k7": 1}]})";
  std::string deepest;
  // The path to the first value that is too deep. The outermost array is level 1 and /0 is level
  // 2, so 32 steps lead to level 33, the first beyond the limit of 32.
  for (int i = 0; i < 32; ++i) deepest += "/0";
  // Keys in a path are escaped as JSON Pointer demands: "/" becomes ~1 and "~" becomes ~0, so a/b~
  // reads a~1b~0 and can't be mistaken for two steps. Below "about" the object and the key take up
  // two levels, which leaves 31 steps of /0; substr(2) drops one of the 32.
  expectEachRefused({
      {"a key twice, spelled as a pointer escapes it",
       R"({"peds": [{"handle": 1, "a/b~": 1, "a/b~": 2}]})",
       "bad.json: /peds/0/a~1b~0: key given twice"},
      {"a key twice in an object of many keys", manyKeys, "bad.json: /peds/0/k7: key given twice"},
      {"nesting beyond 32", std::string(40, '[') + std::string(40, ']'),
       "bad.json: " + deepest +
           ": nested more than 32 deep; no part of a scenario nests more than 4"},
      {"nesting beyond 32, below a key",
       R"({"about": )" + std::string(40, '[') + std::string(40, ']') + "}",
       "bad.json: /about" + deepest.substr(2) + ": nested more than 32 deep"},
  });
  // The same text under two different keys is fine: the rule is about keys, not values.
  runner::Scenario s;
  std::string error;
  EXPECT_TRUE(runner::parseScenario(R"({"title": "x", "about": "x"})", "f.json", s, error))
      << error;
}

// The parts are checked as the parser hands them over, so the first fault in the text is the one
// said; names that one part gives another (weapons, peds, the run's length) are checked once
// every part is read, in the order of the parts. A text that is not JSON is said to be so first.
TEST(ScenarioFileTest, SaysTheFirstFaultInTheTextAndChecksNamesOnceAllIsRead) {
  // Two passes show here. Faults that a part reveals by itself come in the order of the text, so a
  // bad "ticks" at the end beats an unknown weapon named before it. Names that depend on other
  // parts wait for the second pass, which goes through slots, then the player, then events,
  // however the file orders them. In the last row the missing quote lets the string swallow the
  // closing brace, so the fault is at column 26, one past the 25 characters, and hides the bad
  // "ticks".
  expectEachRefused({
      {"an unknown key before a bad number", R"({"pedz": 1, "ticks": 0})",
       "bad.json: /pedz: unknown key"},
      {"a bad number before an unknown key", R"({"ticks": 0, "pedz": 1})",
       "bad.json: /ticks: out of range"},
      {"a key given twice before a later fault", R"({"ticks": 1, "ticks": 2, "pedz": 1})",
       "bad.json: /ticks: key given twice"},
      {"a fault in a part before an unknown weapon named earlier",
       R"({"peds": [{"handle": 1, "firstSlot": "W"}], "ticks": 0})",
       "bad.json: /ticks: out of range"},
      {"names in the order of the parts: slots, the player, then events",
       R"({"events": [{"tick": 1, "dies": 9}], "player": 8,
           "peds": [{"handle": 1, "firstSlot": "W"}]})",
       "bad.json: /peds/0/firstSlot: unknown weapon \"W\""},
      {"the player before the events", R"({"events": [{"tick": 1, "dies": 9}], "player": 8,
                                             "peds": [{"handle": 1}]})",
       "bad.json: /player: ped 8 is not declared under /peds"},
      {"an event's ped before its weapon",
       withPeds(kOnePed, R"([{"tick": 1, "loses": {"ped": 5, "weapon": "WEAPON_BOW"}}])"),
       "bad.json: /events/0/loses/ped: ped 5 is not declared under /peds"},
      {"a text that is not JSON, whatever comes before", R"({"ticks": 0, "title": "x})",
       "bad.json:1:26: not valid JSON: syntax error while parsing value - invalid string: "
       "missing closing quote"},
  });
}

// The events name a ped and a weapon that the text declares only further on. This would fail if
// names were looked up while the events are being read.
TEST(ScenarioFileTest, ReadsPartsInAnyOrder) {
  runner::Scenario s;
  std::string error;
  ASSERT_TRUE(runner::parseScenario(
      R"({"events": [{"tick": 3, "loses": {"ped": 7, "weapon": "W"}},
                     {"tick": 2, "restartsScript": true}],
          "ticks": 4, "player": 7, "peds": [{"handle": 7, "firstSlot": "W"}], "weapons": ["W"]})",
      "f.json", s, error))
      << error;
  EXPECT_EQ(s.ticks, 4);
  EXPECT_EQ(s.player, 7);
  ASSERT_EQ(s.events.size(), 2u);
  // Written second but first here: the list is ordered by tick, so the restart at tick 2 comes
  // before the loss at tick 3.
  EXPECT_EQ(s.events[0].kind, runner::EventKind::restartsScript);
  EXPECT_EQ(s.events[0].tick, 2);
  EXPECT_EQ(s.events[1].kind, runner::EventKind::loses);
  EXPECT_EQ(s.events[1].weapon, "W");
}

// What keeps the memory of checking a file bounded, each refused where the list outgrows it.
TEST(ScenarioFileTest, RefusesMoreThanAScenarioMayHold) {
  // Joins count generated items with commas. The item function must return a std::string: with a
  // plain literal the "+" would add two pointers and not compile, which is why the lambdas below
  // wrap theirs.
  auto listOf = [](std::size_t count, auto item) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += (i == 0 ? "" : ",") + item(i);
    return out;
  };
  // Names the game's hash tells apart, or they would be refused as one weapon.
  std::string weapons;
  // Hashes taken so far; its size is also the number of names written, since a name is added only
  // when its hash is new.
  std::set<std::uint32_t> hashes;
  // Runs until there is one name more than may be registered. The counter goes up for skipped
  // names too, so it can end beyond the number of names.
  for (int i = 0; hashes.size() <= runner::kMostWeapons; ++i) {
    const std::string name = "W" + std::to_string(i);
    // W9204 is an example of a skipped name: it shares its hash with W5740, which came earlier.
    // Left in, it would be refused as a repeated weapon before the list ever reached its limit.
    if (!hashes.insert(sim::gameHash(name)).second) continue;
    weapons += (weapons.empty() ? "\"" : ",\"") + name + "\"";
  }
  // Handles start at 1, because 0 is refused as a ped's handle, and each is different, because a
  // repeated one is refused as well. Either fault would come before the limit under test.
  const std::string peds = listOf(runner::kMostPeds + 1, [](std::size_t i) {
    return "{\"handle\":" + std::to_string(i + 1) + "}";
  });
  // The same name repeated is enough here, as a ped's components are not required to differ.
  const std::string components =
      listOf(runner::kMostComponents + 1, [](std::size_t) { return std::string("\"c\""); });
  // Key presses at tick 1 may be repeated freely and need no ped, so the number of events is the
  // only thing wrong with this list.
  const std::string events = listOf(runner::kMostEvents + 1, [](std::size_t) {
    return std::string(R"({"tick":1,"keyPressed":1})");
  });
  // One zero more than the 1024 values that a single part may hold.
  const std::string values = listOf(1025, [](std::size_t) { return std::string("0"); });
  // The index in each message equals the limit, because counting starts at 0: /weapons/10000 is
  // the 10001st weapon. In a list the bound of 1024 values is held against each element and not
  // the whole, or 100000 peds could never be declared; so the last row blames /peds/0 and not
  // /peds.
  expectEachRefused({
      {"weapons", "{\"weapons\": [" + weapons + "]}",
       "bad.json: /weapons/10000: beyond the 10000 weapons a scenario may register"},
      {"peds", "{\"peds\": [" + peds + "]}",
       "bad.json: /peds/100000: beyond the 100000 peds a scenario may declare"},
      {"components of one ped", withPeds(R"([{"handle": 1, "components": [)" + components + "]}]"),
       "bad.json: /peds/0/components/64: beyond the 64 components a ped may wear"},
      {"events", withPeds(kOnePed, "[" + events + "]"),
       "bad.json: /events/1000000: beyond the 1000000 events a scenario may hold"},
      {"values in one part, whatever it is", "{\"about\": [" + values + "]}",
       "bad.json: /about: holds more than 1024 values, more than any part of a scenario"},
      {"values in one element of a list", withPeds(R"([{"handle": 1, "x": [)" + values + "]}]"),
       "bad.json: /peds/0: holds more than 1024 values"},
  });
}

TEST(ScenarioFileTest, AMissingFileIsNamed) {
  runner::Scenario scenario;
  std::string error;
  // The path is relative and its folders don't exist either. The name is repeated as given, and
  // the system's reason after it is left open here.
  EXPECT_FALSE(runner::loadScenario("no/such/town.json", scenario, error));
  EXPECT_THAT(error, StartsWith("no/such/town.json: cannot be read: "));
}

// A folder of its own for the files a test makes, gone with the test.
class ScenarioFilesTest : public ::testing::Test {
 protected:
  // The process id and the test's name together make the path, so tests run side by side, even in
  // several processes, don't write into or delete each other's files.
  void SetUp() override {
    folder = std::filesystem::temp_directory_path() /
             ("scenario_files_" + std::to_string(::getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder);
  }
  // GoogleTest calls this after a failed assertion in the test's body too, so large files and the
  // pipe don't stay behind.
  void TearDown() override { std::filesystem::remove_all(folder); }

  // Returns the full path, ready for the loader. Binary mode keeps each byte as given. The stream
  // is a temporary that is closed at the end of its statement, so the file is complete on disk
  // before its path is handed out.
  std::string write(const std::string& name, const std::string& text) {
    const std::string path = (folder / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  std::filesystem::path folder;
};

// Like BadFile, but the input is a path to be opened and not a text to be parsed.
struct FileCase {
  const char* why;
  std::string file;
  std::string error;  // the whole message, or its start where the system's words follow
};

TEST_F(ScenarioFilesTest, ReadsOnlyRegularFilesAndNamesTheFileAsGiven) {
  // Nothing ever writes to this pipe. Opening it for reading in the usual way would block, so a
  // loader that opened first and checked the kind afterwards would hang the test and not just fail
  // it.
  const std::string fifo = (folder / "pipe.json").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string limit = "67108864 bytes (64 MiB)";
  const std::string tooLarge = (folder / "large.json").string();
  // Growing an empty file fills it with zero bytes without writing 64 MiB from here; many file
  // systems store such a file as a hole that takes up next to no space.
  std::filesystem::resize_file(write("large.json", ""), runner::kMaxScenarioBytes + 1);
  const std::string atLimit = (folder / "limit.json").string();
  std::filesystem::resize_file(write("limit.json", ""), runner::kMaxScenarioBytes);
  // The content is valid JSON with a bad "ticks", so that loading fails and produces a message in
  // which the odd name has to be shown. The stray byte FF can't occur in UTF-8, while the accented
  // letters are proper two-byte sequences.
  const std::string odd = write("a town, \xC3\xA9t\xC3\xA9 \xFF.json", "{\"ticks\": 0}");
  const std::string only = ", not a regular file; only a file, or - for standard input, is read";
  const FileCase cases[] = {
      {"a missing file", "no/such/town.json",
       "no/such/town.json: cannot be read: No such file or directory"},
      {"a directory", folder.string(), folder.string() + ": is a directory" + only},
      {"a FIFO, which would wait for a writer", fifo, fifo + ": is a FIFO (named pipe)" + only},
      {"a device that never ends", "/dev/zero", "/dev/zero: is a device" + only},
      {"one byte beyond the limit, refused before it is read", tooLarge,
       tooLarge + ": 67108865 bytes, larger than a scenario may be, " + limit + "; not read"},
      {"a file at the limit is read (and its NULs are not JSON)", atLimit,
       atLimit + ":1:1: not valid JSON: a NUL byte"},
      // Shown as every message shows a name: letters as they are, a byte that is no UTF-8 (or a
      // control byte) escaped, so that no name can work the terminal.
      {"a name with spaces, letters beyond ASCII and a stray byte, escaped", odd,
       (folder / "a town, \xC3\xA9t\xC3\xA9 \\xFF.json").string() + ": /ticks: out of range"},
  };
  for (const FileCase& c : cases) {
    runner::Scenario scenario;
    std::string error;
    EXPECT_FALSE(runner::loadScenario(c.file, scenario, error)) << c.why;
    EXPECT_THAT(error, StartsWith(c.error)) << c.why;
  }
}

TEST_F(ScenarioFilesTest, ReadsAFileAndStandardInputAsDash) {
  // A file that loads without fault, used three ways below: by its path, read as bare text, and
  // through standard input.
  const std::string file = write("town.json", withPeds(kOnePed));
  runner::Scenario scenario;
  std::string error;
  ASSERT_TRUE(runner::loadScenario(file, scenario, error)) << error;
  EXPECT_EQ(scenario.file, file);
  ASSERT_EQ(scenario.peds.size(), 1u);

  // Reading alone, for a program that parses the text elsewhere, keeps the same rules.
  std::string text;
  ASSERT_TRUE(runner::readScenarioFile(file, text, error)) << error;
  EXPECT_EQ(text, withPeds(kOnePed));
  // Reading alone must refuse what loading refuses, so the check on the kind of file belongs to
  // the reading step and not to the parsing.
  EXPECT_FALSE(runner::readScenarioFile(folder.string(), text, error));
  EXPECT_THAT(error, StartsWith(folder.string() + ": is a directory"));

  // Points the standard input of the whole test process at the file, which is why the test has to
  // put something harmless in its place before it ends.
  ASSERT_NE(std::freopen(file.c_str(), "rb", stdin), nullptr);
  runner::Scenario piped;
  ASSERT_TRUE(runner::loadScenario("-", piped, error)) << error;
  // The scenario keeps the dash as its file, whereas messages spell it out as "standard input", as
  // the refusal below shows.
  EXPECT_EQ(piped.file, "-");
  EXPECT_EQ(piped.peds.size(), 1u);

  // Standard input has no size to check first; reading stops one byte past the limit.
  ASSERT_NE(std::freopen("/dev/zero", "rb", stdin), nullptr);
  // The input never ends, so this returns only because reading stops by count. The scenario loaded
  // just before is passed in again, to show that a refusal leaves earlier contents alone.
  EXPECT_FALSE(runner::loadScenario("-", piped, error));
  EXPECT_EQ(error,
            "standard input: larger than a scenario may be, 67108864 bytes (64 MiB); not read");
  EXPECT_EQ(piped.file, "-");  // untouched by the refusal
  ASSERT_NE(std::freopen("/dev/zero", "rb", stdin), nullptr);
  EXPECT_FALSE(runner::readScenarioFile("-", text, error));
  // Unlike a scenario, the text isn't restored on refusal: it holds what was read, the limit plus
  // the single byte that proved the input too long. A caller has to go by the return value and not
  // by whether the text is empty.
  EXPECT_EQ(text.size(), runner::kMaxScenarioBytes + 1);
  // Leaves standard input at its end, so that whatever runs later in this process and reads it
  // gets nothing, and not an endless stream of zeros.
  ASSERT_NE(std::freopen("/dev/null", "rb", stdin), nullptr);
}

TEST(ScenarioFileTest, TextFromElsewhereIsHeldToTheSameLimit) {
  runner::Scenario scenario;
  std::string error;
  // Blanks are no JSON document, so parsing would have given a syntax error. Getting the size
  // message instead shows that the length is checked first. It lacks the "not read" of the file
  // messages, as the text is already in memory.
  EXPECT_FALSE(runner::parseScenario(std::string(runner::kMaxScenarioBytes + 1, ' '), "piped text",
                                     scenario, error));
  EXPECT_EQ(error,
            "piped text: 67108865 bytes, larger than a scenario may be, 67108864 bytes (64 MiB)");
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
  // The smallest and largest allowed values are mixed in on purpose: a negative handle, which is
  // valid, and key code 4294967295, which needs all 32 bits unsigned.
  ASSERT_TRUE(runner::parseScenario(text, "good.json", s, error)) << error;
  EXPECT_EQ(s.file, "good.json");
  EXPECT_EQ(s.ticks, 5);
  EXPECT_EQ(s.player, 100);
  ASSERT_EQ(s.weapons.size(), 2u);
  // A weapon given as a bare name counts as valid; only the object form can say otherwise.
  EXPECT_TRUE(s.weapons[0].valid);
  EXPECT_FALSE(s.weapons[1].valid);
  ASSERT_EQ(s.peds.size(), 2u);
  // Peds stay in the order of the file, unlike events, so the second one declared is at index 1.
  const runner::DeclaredPed& ped = s.peds[1];
  EXPECT_EQ(ped.handle, -7);
  EXPECT_FALSE(ped.human);
  EXPECT_THAT(ped.components, ElementsAre("c0", "c1"));
  EXPECT_EQ(ped.componentsReadyAt, 3);
  EXPECT_EQ(ped.firstSlot, "WEAPON_A");
  EXPECT_EQ(ped.fallbackSlot, "WEAPON_B");
  ASSERT_EQ(s.events.size(), 3u);
  // The event at tick 2 was written second and moves to the front. The two at tick 4 keep the
  // order they have in the file, key press before empty listing.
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
  // The latest tick named is the ped's 9, not the event's 4, so the run lasts 9 + 2 = 11 ticks.
  EXPECT_EQ(s.ticks, 11);
  ASSERT_TRUE(runner::parseScenario("{}", "f.json", s, error)) << error;
  // With nothing named the count starts from 0, which gives 2. The same scenario object is used
  // again, so this also shows that a successful parse replaces the old contents: neither the 11
  // nor the tick 9 carries over.
  EXPECT_EQ(s.ticks, 2);
  EXPECT_EQ(s.player, 0);  // no "player": no ped is the player's
  // Never past the longest run, which --ticks cannot pass either.
  ASSERT_TRUE(runner::parseScenario(withPeds(kOnePed, R"([{"tick": 100000, "keyPressed": 1}])"),
                                    "f.json", s, error))
      << error;
  // 100000 + 2 would be past the longest run, so the sum is held at 100000. The case after it
  // reaches the same bound from 99999, where the sum would be 100001.
  EXPECT_EQ(s.ticks, 100000);
  ASSERT_TRUE(runner::parseScenario(withPeds(R"([{"handle": 1, "componentsReadyAt": 99999}])"),
                                    "f.json", s, error))
      << error;
  EXPECT_EQ(s.ticks, 100000);
}

// Stages a scenario and plays its changes up to a tick, as the host does at each tick's start.
class StagedScenarioTest : public ::testing::Test {
 protected:
  // The simulator is one object shared by the whole process. Without the reset, peds, handlers and
  // the current tick of one test would carry over into the next.
  void SetUp() override { sim::resetSimulator(); }

  // Goes through the real parser, so a test can't stage something that a file could not say. The
  // scenario is a local and gone on return, while its changes are applied later by playTo; staging
  // must therefore take along whatever those changes need.
  void stage(const std::string& peds, const std::string& events) {
    runner::Scenario scenario;
    std::string error;
    ASSERT_TRUE(runner::parseScenario(withPeds(peds, events), "s.json", scenario, error)) << error;
    runner::stageScenario(scenario, sim::simulator());
  }
  // Applies the changes of each tick up to and including `tick`.
  void playTo(std::int64_t tick) {
    sim::Simulator& sim = sim::simulator();
    while (sim.tick < tick) {
      // The end of the run is set to the very tick about to begin, so that each step has just
      // enough room however far a test plays.
      sim.lastTick = sim.tick + 1;
      sim::advanceTick();
    }
  }
  sim::World& world() { return sim::simulator().world; }
  // What the script would be given as the list of peds. A listing set for the tick takes
  // precedence; otherwise it is made up of the peds that exist, in their stored order. The test is
  // for whether one is set, not whether it has entries, because an empty listing is itself a
  // staged change.
  std::vector<sim::Handle> listing() {
    if (world().listing) return *world().listing;
    std::vector<sim::Handle> out;
    for (const sim::SimPed& ped : world().peds) {
      // Being dead is no reason to leave a ped out, only not existing is; the events test relies
      // on this difference.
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
  // The first hash is written out as a number, so it checks the hash itself and not just that
  // gameHash agrees with itself. The second is given as "HAT" and compared with "hat", which shows
  // that letter case makes no difference.
  EXPECT_THAT(ped->components, ElementsAre(0x9E6BDFDFu, sim::gameHash("hat")));
  // A slot the file doesn't mention holds 0, meaning no weapon.
  EXPECT_EQ(ped->firstSlotWeapon, 0u);
  EXPECT_EQ(ped->fallbackSlotWeapon, sim::gameHash("WEAPON_KIT_CAMERA"));
  const sim::WeaponInfo* camera = sim::findWeapon(world(), ped->fallbackSlotWeapon);
  ASSERT_NE(camera, nullptr);
  // The camera is registered by withPeds as not valid. It can still be found in the world, so
  // "unknown" and "known but not valid" remain two different answers.
  EXPECT_FALSE(camera->valid);
  // The game answers "not ready" before that tick (simulator_test holds it to this).
  EXPECT_EQ(ped->componentsReadyAt, 3);
  // Only tick 1 has been played, yet the flag is already true: the wait is expressed by
  // componentsReadyAt alone, and code that asks for readiness has to look at both.
  EXPECT_TRUE(ped->componentsReady);
}

// A ped that appears later keeps the tick its outfit is ready at, counted from the run's start.
TEST_F(StagedScenarioTest, APedThatAppearsKeepsItsReadyTick) {
  stage(R"([{"handle": 101, "componentsReadyAt": 5}, {"handle": 102}])",
        R"([{"tick": 2, "appears": 101}])");
  playTo(1);
  // Before its tick such a ped isn't in the world at all, so looking it up gives null. This
  // differs from a vanished ped, which can still be found but is marked as not existing.
  EXPECT_EQ(sim::findPed(world(), 101), nullptr);
  // A ped without the key is ready from tick 1, the first tick there is.
  EXPECT_EQ(sim::findPed(world(), 102)->componentsReadyAt, 1);
  playTo(2);
  const sim::SimPed* ped = sim::findPed(world(), 101);
  ASSERT_NE(ped, nullptr);
  // Still 5, although the ped appeared at tick 2; counting from its appearance would have given a
  // later tick.
  EXPECT_EQ(ped->componentsReadyAt, 5);
  EXPECT_TRUE(ped->componentsReady);
}

TEST_F(StagedScenarioTest, PedEventsTakeEffectAtTheStartOfTheirTick) {
  stage(R"([{"handle": 101, "firstSlot": "WEAPON_REVOLVER_CATTLEMAN"}, {"handle": 102},
            {"handle": 103}, {"handle": 104}])",
        R"([{"tick": 2, "appears": 104}, {"tick": 3, "dies": 101}, {"tick": 3, "vanishes": 102},
            {"tick": 4, "becomesPlayer": 103},
            {"tick": 4, "loses": {"ped": 101, "weapon": "WEAPON_REVOLVER_CATTLEMAN"}}])");
  const std::uint32_t revolver = sim::gameHash("WEAPON_REVOLVER_CATTLEMAN");
  playTo(1);
  // The weapon is put into the ped's hands by the test, so that the loss at tick 4 has something
  // to take away. It happens before the death at tick 3, which lets the checks tell the two events
  // apart.
  sim::findPed(world(), 101)->held.push_back({revolver, 2});
  // Handle 104 is missing because an "appears" event names it; a ped without one is there from the
  // start.
  EXPECT_THAT(listing(), ElementsAre(101, 102, 103));
  playTo(2);
  EXPECT_THAT(listing(), ElementsAre(101, 102, 103, 104));
  EXPECT_FALSE(sim::findPed(world(), 101)->dead);
  playTo(3);
  EXPECT_TRUE(sim::findPed(world(), 101)->dead);
  // The record of a vanished ped stays and can be looked up; only its exists mark changes. Code
  // that walks the peds must check that mark and not rely on the entry being removed.
  EXPECT_FALSE(sim::findPed(world(), 102)->exists);
  EXPECT_THAT(listing(), ElementsAre(101, 103, 104));  // the dead are listed, the vanished not
  EXPECT_EQ(world().player, 0);
  // Dying doesn't disarm a ped. The weapon is still held at tick 3 and goes only with the "loses"
  // event at tick 4.
  EXPECT_TRUE(sim::holdsWeapon(*sim::findPed(world(), 101), revolver));
  playTo(4);
  EXPECT_EQ(world().player, 103);
  EXPECT_FALSE(sim::holdsWeapon(*sim::findPed(world(), 101), revolver));
}

TEST_F(StagedScenarioTest, ListingChangesLastOneTick) {
  stage(R"([{"handle": 101}, {"handle": 102}])",
        R"([{"tick": 2, "listedTwice": 101}, {"tick": 3, "listingEmpty": true}])");
  // One listing per tick, the entry for tick 1 at index 0. The doubled ped is added at the end and
  // not next to its first entry. Tick 4 has no event, and its full list shows that the empty one
  // from tick 3 was dropped again.
  const std::vector<std::vector<sim::Handle>> expected = {
      {101, 102}, {101, 102, 101}, {}, {101, 102}};
  for (int tick = 1; tick <= 4; ++tick) {
    playTo(tick);
    EXPECT_EQ(listing(), expected[static_cast<std::size_t>(tick - 1)]) << "tick " << tick;
  }
}

// Does nothing, but has the signature the simulator expects of a key handler, so that a key press
// has somewhere to go. The test reads the calls from the log and not from here.
void ignoreKey(std::uint32_t, std::uint16_t, std::uint8_t, std::int32_t, std::int32_t, std::int32_t,
               std::int32_t) {}

TEST_F(StagedScenarioTest, AKeyPressReachesTheHandlerAsDownThenUp) {
  stage(kOnePed, R"([{"tick": 2, "keyPressed": 72}])");
  sim::simulator().keyHandler = ignoreKey;
  std::vector<std::string> logged;
  // Turns each call the simulator reports into a line of text. The list is captured by reference,
  // so it has to stay alive for as long as ticks are being played.
  sim::simulator().onCall = [&](const calls::Call& call) {
    logged.push_back(calls::formatLine(call));
  };
  // One tick further than the event, so a repeated or late key message at tick 3 would show up as
  // an extra line. Both messages belong to tick 2 and differ in their last two values: 0, 0 for
  // down and 1, 1 for up.
  playTo(3);
  EXPECT_THAT(logged, ElementsAre("tick 2  keyboardMessage(72, 1, 0, 0, 0, 0, 0)",
                                  "tick 2  keyboardMessage(72, 1, 0, 0, 0, 1, 1)"));
}

// The host is asked to start the script afresh at the restart's tick and at no other; what the
// host then does is the simulator's.
TEST_F(StagedScenarioTest, ARestartAsksTheHostToStartTheScriptAfreshAtItsTick) {
  // Calls the staged changes directly instead of using playTo, so that nothing else in a tick can
  // act on the request or clear it before it is checked.
  stage(kOnePed, R"([{"tick": 3, "restartsScript": true}])");
  sim::Simulator& sim = sim::simulator();
  for (int tick = 1; tick <= 4; ++tick) {
    // Cleared before each tick, so that a true afterwards can only come from that tick's changes;
    // otherwise the request made at tick 3 would still be seen at tick 4.
    sim.restartScript = false;
    sim.changes(sim.world, tick);
    EXPECT_EQ(sim.restartScript, tick == 3) << "tick " << tick;
  }
}

}  // namespace
}  // namespace twinholster::testing
