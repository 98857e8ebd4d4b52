// The one reader on plugins changed the way a modder would change them, played for real in the
// bundled town: each reads as what it does, with nothing out of place, and a question asked
// twice shows as the two calls it is. Calls that break the host's rules, planted in a real
// stream, are out of place whatever the plugin's rules are; and every native reads as its row
// means. The changed plugins are written out here, not taken from tests/support/plugin_calls.h:
// each makes the calls its change makes, deciding them from the world's answers as it plays,
// which a description of the unchanged plugin's calls cannot hold.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "arming/arming_pass.h"
#include "arming/counterpart.h"
#include "arming/discovery.h"
#include "calls/call_line.h"
#include "host/host_api.h"
#include "host/keyboard.h"
#include "host/plugin_state.h"
#include "natives/natives.h"
#include "runner/report.h"
#include "runner/scenario.h"
#include "sim/inprocess.h"

namespace twinholster::testing {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using Calls = std::vector<calls::KeptCall>;

const std::string kTown = TWINHOLSTER_SOURCE_DIR "/scenarios/town.json";

// What a modder changed.
struct Change {
  bool onlyRevolvers = false;  // other weapons are left alone: the ped counts as armed
  bool sixthBelt = false;      // the plain belt "belt_mr1_002" counts as a holster belt too
  bool existsFirst = false;    // the dead and exists checks swapped
  bool deadTwice = false;      // the dead check asked twice
};
Change change;

constexpr std::array<std::string_view, 6> kSixBelts = {
    "belt_mr1_002_holster",          "belt_mr1_002_holster_undercoat",
    "belt_mr1_002_holster_overcoat", "belt_mr1_002_holster_undercoatwestright",
    "mp_belt_mr1_002_full",          "belt_mr1_002"};

bool gone(Ped ped) {
  if (change.existsFirst) return !doesEntityExist(ped) || isEntityDead(ped);
  if (isEntityDead(ped)) return true;
  if (change.deadTwice && isEntityDead(ped)) return true;
  return !doesEntityExist(ped);
}

void arm(TrackedPed& record) {
  const Ped ped = record.ped;
  NameHash carried = pedWeaponInSlot(ped, 0xBE5B8969, 1, 1);
  if (carried == 0) carried = pedWeaponInSlot(ped, 0x18D5FA97, 1, 1);
  const char* text = weaponNameOf(carried);
  const std::string name = text != nullptr ? text : "";
  if (change.onlyRevolvers && name.rfind("WEAPON_REVOLVER_", 0) != 0) {
    record.armed = 1;
    record.secondaryWeapon = carried;
    return;
  }
  const NameHash primary = hashOfName(name.c_str());
  const NameHash candidate = hashOfName(dualWieldCounterpart(name).c_str());
  const NameHash secondary = isWeaponValid(candidate) ? candidate
                             : isWeaponValid(primary) ? primary
                                                      : 0;
  record.armed = 1;
  if (secondary == 0) return;
  pedDualSwitch(ped, 1);
  for (const auto& [weapon, attachPoint] : {std::pair{primary, 2}, std::pair{secondary, 3}}) {
    giveWeaponToPed(ped, weapon, 100, 0, 1, attachPoint, 0, 0.5f, 1.0f,
                    hashOfName("ADD_REASON_DEFAULT"), 0, 0, 0);
  }
  record.primaryWeapon = primary;
  record.secondaryWeapon = secondary;
  for (const auto& [id, value] : {std::pair{116, 1}, std::pair{54, 0}, std::pair{91, 0}}) {
    setPedAttribute(ped, id, value);
  }
}

// The changed plugin's script: the plugin's own discovery, and its own arming pass where only
// its belts change, otherwise an arming pass with the change made.
void changedScript() {
  const std::span<const std::string_view> belts =
      change.sixthBelt ? std::span<const std::string_view>(kSixBelts)
                       : std::span<const std::string_view>(holsterBeltNames);
  PluginState state{buildHolsterBeltSet(belts), {}};
  PedListingBuffer listing{};
  for (;;) {
    discoveryPass(state.trackedPeds, listing);
    if (change.sixthBelt) {
      armingPass(state);
    } else {
      visitTracked(state.trackedPeds, [&state](TrackedPed& record) {
        if (gone(record.ped)) return false;
        if (record.armed != 0) {
          if (!pedHasWeapon(record.ped, record.secondaryWeapon, 0, 0)) record.armed = 0;
          return true;
        }
        if (record.holsterHash == 0 && pedComponentsReady(record.ped)) {
          for (std::int32_t k = 0, n = pedComponentCount(record.ped); k < n; ++k) {
            std::array<std::uint64_t, 4> out{};
            pedComponentAt(record.ped, k, &out[0], &out[1], &out[2], &out[3]);
            if (contains(state.holsterBelts, static_cast<NameHash>(out[0]))) {
              record.holsterHash = static_cast<NameHash>(out[0]);
              break;
            }
          }
        }
        if (contains(state.holsterBelts, record.holsterHash)) arm(record);
        return true;
      });
    }
    scriptWait(0);
  }
}

struct Played {
  Calls calls;
  std::vector<std::string> timeline;
  runner::Summary summary;
};

// The town, played by the changed plugin, and what the report makes of it; the game refuses
// every give to the ped `refused` names.
Played playTown(const Change& made, sim::Handle refused = 0) {
  change = made;
  runner::Scenario town;
  std::string error;
  EXPECT_TRUE(runner::loadScenario(kTown, town, error)) << error;
  sim::resetSimulator();
  runner::stageScenario(town, sim::simulator());
  if (sim::SimPed* ped = sim::findPed(sim::simulator().world, refused)) ped->refusesGives = true;
  Played played;
  sim::simulator().onCall = [&played](const calls::Call& call) { played.calls.emplace_back(call); };
  const auto module = reinterpret_cast<HINSTANCE>(sim::kInProcessModule);
  sim::asLoader(module, [module] {
    scriptRegister(module, changedScript);
    keyboardHandlerRegister(onKeyboardMessage);
  });
  sim::playRegisteredScript(town.ticks);
  sim::asLoader(module, [module] {
    scriptUnregister(module);
    keyboardHandlerUnregister(onKeyboardMessage);
  });
  EXPECT_THAT(sim::simulator().faults, IsEmpty());
  sim::simulator().onCall = nullptr;

  runner::Report report;
  runner::startReport(report, town, town.ticks, [&played](const runner::TimelineLine& line) {
    played.timeline.push_back(std::to_string(line.tick) + " " + line.subject + "  " + line.what);
  });
  for (const calls::KeptCall& kept : played.calls) runner::reportCall(report, kept.call);
  runner::finishReport(report);
  played.summary = report.summary;
  return played;
}

TEST(EventReaderTest, APluginChangedOnPurposeReadsAsWhatItDoesWithNothingOutOfPlace) {
  const Played plain = playTown({});
  const struct {
    const char* what;
    Change change;
    std::vector<std::string> shown;  // lines the changed plugin's timeline holds
  } cases[] = {
      {"arming only revolvers",
       {.onlyRevolvers = true},
       {"1 ped 101  armed  WEAPON_REVOLVER_CATTLEMAN in the right holster (2), "
        "WEAPON_REVOLVER_CATTLEMAN_DUALWIELD in the left holster (3)",
        "1 ped 101  attributes set: prefer dual wield on (116=1), always equip best weapon off "
        "(54=0), use range-based weapon selection off (91=0)"}},
      // Its catalogue left as it is, the runner names the sixth belt as the component it is.
      {"a sixth belt",
       {.sixthBelt = true},
       {"1 ped 108  looked at 1 of its 2 components, the last belt_mr1_002 (component 0)",
        "1 ped 108  armed  WEAPON_REVOLVER_CATTLEMAN in the right holster (2), "
        "WEAPON_REVOLVER_CATTLEMAN_DUALWIELD in the left holster (3)",
        "1 ped 108  attributes set: prefer dual wield on (116=1), always equip best weapon off "
        "(54=0), use range-based weapon selection off (91=0)"}},
      {"the dead and exists checks swapped",
       {.existsFirst = true},
       {"6 ped 109  dropped (dead)", "6 ped 110  dropped (gone)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Played changed = playTown(c.change);
    // Swapped checks change no ped's fate, only how many natives the drops cost: the figures.
    EXPECT_TRUE(changed.timeline != plain.timeline ||
                runner::formatSummary(changed.summary) != runner::formatSummary(plain.summary));
    for (const std::string& line : c.shown) EXPECT_THAT(changed.timeline, Contains(line));
    EXPECT_EQ(changed.summary.outOfPlace, 0u);
    EXPECT_THAT(changed.timeline, Not(Contains(HasSubstr("out of place"))));
    EXPECT_THAT(runner::formatSummary(changed.summary), Not(HasSubstr("out of place")));
  }
  // Revolvers only: the Volcanic and the Mauser are never given (the deputy's carbine is given
  // by neither plugin, since neither group the plugin asks for holds it).
  const Played revolvers = playTown({.onlyRevolvers = true});
  EXPECT_THAT(revolvers.timeline, Not(Contains(HasSubstr("WEAPON_PISTOL_VOLCANIC in the"))));
  EXPECT_THAT(plain.timeline, Contains(HasSubstr("WEAPON_PISTOL_VOLCANIC in the")));
  EXPECT_EQ(runner::pedsArmed(revolvers.summary), runner::pedsArmed(plain.summary) - 2);
}

TEST(EventReaderTest, ADeadCheckAskedTwiceShowsAsTheTwoCallsItIs) {
  const Played doubled = playTown({.deadTwice = true});
  EXPECT_THAT(doubled.timeline, Contains("2 ped 101  asked isEntityDead(101) 2 times in a row"));
  EXPECT_EQ(doubled.summary.outOfPlace, 0u);
  const Played plain = playTown({});
  EXPECT_THAT(plain.timeline, Not(Contains(HasSubstr("times in a row"))));
}

// The game refuses the sheriff's gives: the plugin finds the second weapon missing at each
// armed check and arms him again at the tick after, which reads as just that.
TEST(EventReaderTest, AGiveTheGameRefusesReadsAsArmingAgainEveryOtherTick) {
  const Played refused = playTown({}, 101);
  const std::string pair =
      "WEAPON_REVOLVER_CATTLEMAN in the right holster (2), WEAPON_REVOLVER_CATTLEMAN_DUALWIELD in "
      "the left holster (3)";
  const std::string attributes =
      "attributes set: prefer dual wield on (116=1), always equip best weapon off (54=0), "
      "use range-based weapon selection off (91=0)";
  for (const int tick : {2, 4, 6, 8, 10, 12}) {
    EXPECT_THAT(refused.timeline, Contains(std::to_string(tick) +
                                           " ped 101  lost WEAPON_REVOLVER_CATTLEMAN_DUALWIELD"));
  }
  for (const int tick : {3, 5, 7, 9, 11}) {
    EXPECT_THAT(refused.timeline,
                Contains(std::to_string(tick) + " ped 101  armed again  " + pair));
    EXPECT_THAT(refused.timeline, Contains(std::to_string(tick) + " ped 101  " + attributes));
  }
  EXPECT_EQ(refused.summary.outOfPlace, 0u);
  EXPECT_THAT(refused.timeline, Not(Contains(HasSubstr("out of place"))));
}

// The report of a stream changed by `edit`, which gets the calls and returns what it changed.
struct Edited {
  std::vector<std::string> timeline;
  runner::Summary summary;
  runner::Chart chart;
};

Edited report(const Calls& calls) {
  runner::Scenario town;
  std::string error;
  EXPECT_TRUE(runner::loadScenario(kTown, town, error)) << error;
  Edited edited;
  runner::Report report;
  runner::startReport(report, town, town.ticks, [&edited](const runner::TimelineLine& line) {
    edited.timeline.push_back(std::to_string(line.tick) + " " + line.subject + "  " + line.what);
  });
  for (const calls::KeptCall& kept : calls) runner::reportCall(report, kept.call);
  runner::finishReport(report);
  edited.summary = report.summary;
  edited.chart = report.chart;
  return edited;
}

std::size_t firstOf(const Calls& calls, std::int64_t tick, calls::CallKind kind) {
  for (std::size_t at = 0; at < calls.size(); ++at) {
    if (calls[at].call.tick == tick && calls[at].call.kind == kind) return at;
  }
  ADD_FAILURE() << "no " << calls::callName(kind) << " at tick " << tick;
  return 0;
}

TEST(EventReaderTest, CallsAgainstTheHostsRulesAreOutOfPlaceWhateverThePlugin) {
  const Calls played = playTown({}).calls;
  const struct {
    const char* what;
    std::function<void(calls::Call&)> edit;  // on tick 2's first isEntityDead
    const char* line;
  } cases[] = {
      {"a native the game does not have",
       [](calls::Call& call) {
         call.kind = calls::CallKind::unknownNative;
         call.hash = 0x1234;
       },
       "2 plugin  out of place: a native the game does not have: native 0x0000000000001234(101)"},
      {"a native with an argument too few",
       [](calls::Call& call) {
         call.kind = calls::CallKind::pedHasWeapon;
         call.setWords(std::vector<std::uint64_t>{101, 0, 0});
       },
       "2 plugin  out of place: pedHasWeapon takes 4 arguments, not 3: pedHasWeapon(101, 0, 0)"},
      {"a native called from the keyboard handler",
       [](calls::Call& call) { call.from = calls::Context::keyboard; },
       "2 plugin  out of place: isEntityDead called from the keyboard handler: isEntityDead(101) "
       "from the keyboard handler"},
      {"a native called from the loader",
       [](calls::Call& call) { call.from = calls::Context::loader; },
       "2 plugin  out of place: isEntityDead called from the loader: isEntityDead(101) from the "
       "loader"},
      {"a name the host cannot read",
       [](calls::Call& call) {
         call.kind = calls::CallKind::hashOfName;
         call.setWords(std::vector<std::uint64_t>{0});
       },
       "2 plugin  out of place: hashOfName with a null pointer for argument 1: hashOfName(null)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Calls changed = played;
    calls::Call& call = changed[firstOf(changed, 2, calls::CallKind::isEntityDead)].call;
    c.edit(call);
    const Edited edited = report(changed);
    EXPECT_THAT(edited.timeline, Contains(HasSubstr(c.line)));
    EXPECT_EQ(edited.summary.outOfPlace, 1u);
    EXPECT_THAT(runner::formatSummary(edited.summary),
                HasSubstr("out of place: 1 call against the host's rules"));
    EXPECT_EQ(edited.chart.marks[1].outOfPlace, 1u);
    EXPECT_THAT(runner::svgChart(edited.chart), HasSubstr("a call against the host's rules"));
  }
}

TEST(EventReaderTest, AHandlerThatCallsTheHostIsNoLongerQuiet) {
  Calls calls = playTown({}).calls;
  const std::size_t key = firstOf(calls, 2, calls::CallKind::keyboardMessage);
  calls::Call asked;
  asked.tick = 2;
  asked.kind = calls::CallKind::playerPed;
  asked.from = calls::Context::keyboard;
  calls.insert(calls.begin() + static_cast<std::ptrdiff_t>(key) + 1, calls::KeptCall(asked));
  const Edited edited = report(calls);
  EXPECT_THAT(edited.timeline, Contains("2 key 72  pressed (the plugin made 1 host call)"));
  EXPECT_EQ(edited.summary.outOfPlace, 1u);
}

TEST(EventReaderTest, AFreshStartOfTheScriptTracksEveryPedAnew) {
  Calls calls = playTown({}).calls;
  // The plugin played from a fresh start at tick 2 makes tick 1's calls again; the reader sees
  // the start, and the peds it tracks again.
  std::vector<calls::KeptCall> restarted(
      calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(
                                         firstOf(calls, 2, calls::CallKind::keyboardMessage)));
  for (const calls::KeptCall& kept : calls) {
    if (kept.call.tick != 1) continue;
    calls::KeptCall again = kept;
    again.call.tick = 2;
    restarted.push_back(again);
  }
  const Edited edited = report(restarted);
  EXPECT_THAT(edited.timeline,
              Contains("2 plugin  the host started the script again: the plugin starts over, "
                       "knowing no ped"));
  EXPECT_THAT(edited.timeline, Contains("2 ped 101  tracked"));
  EXPECT_THAT(edited.timeline, Contains(HasSubstr("2 ped 101  armed again")));
  EXPECT_EQ(edited.summary.restarts, 1);
  EXPECT_TRUE(edited.chart.marks[1].scriptRestarted);
}

// A call made from `from` at `tick`; a native about a ped gets the ped's handle.
calls::Call made(std::int64_t tick, calls::CallKind kind, calls::Context from) {
  calls::Call call;
  call.restart(tick, kind, from);
  if (kind == calls::CallKind::isEntityDead) call.setWords(std::array<std::uint64_t, 1>{7});
  return call;
}

// Each tick ends once, with the natives the script made in it: a tick opened by a native counts
// that native, and what the loader, the host or the handler calls between ticks counts in none.
TEST(EventReaderTest, ATickHoldsTheScriptsCallsFromItsFirstToItsEnd) {
  using calls::Context;
  using K = calls::CallKind;
  const struct {
    const char* what;
    std::vector<calls::Call> calls;
    std::vector<std::pair<std::int64_t, std::uint64_t>> ended;  // tick, natives
  } cases[] = {
      {"opened by a native, ended by the wait",
       {made(0, K::scriptRegister, Context::loader), made(1, K::scriptStart, Context::outside),
        made(1, K::playerPed, Context::script), made(1, K::isEntityDead, Context::script),
        made(1, K::scriptWait, Context::script)},
       {{1, 2}}},
      {"a handler's native between ticks",
       {made(1, K::worldGetAllPeds, Context::script), made(1, K::playerPed, Context::script),
        made(1, K::scriptWait, Context::script), made(2, K::keyboardMessage, Context::outside),
        made(2, K::playerPed, Context::keyboard), made(2, K::worldGetAllPeds, Context::script),
        made(2, K::scriptWait, Context::script)},
       {{1, 1}, {2, 0}}},
      {"the tick number changes with no wait",
       {made(1, K::isEntityDead, Context::script), made(2, K::isEntityDead, Context::script),
        made(2, K::isEntityDead, Context::script)},
       {{1, 1}, {2, 2}}},
      {"the host starts the script again",
       {made(1, K::isEntityDead, Context::script), made(2, K::scriptStart, Context::outside),
        made(2, K::isEntityDead, Context::script), made(2, K::scriptWait, Context::script),
        made(2, K::scriptUnregister, Context::loader)},
       {{1, 1}, {2, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::pair<std::int64_t, std::uint64_t>> ended;
    runner::EventReader reader = runner::makeEventReader([&ended](const runner::PluginEvent& e) {
      if (const auto* end = std::get_if<runner::TickEnded>(&e)) {
        ended.emplace_back(end->tick, end->natives);
      }
    });
    for (const calls::Call& call : c.calls) runner::readCall(reader, call);
    runner::finishReading(reader);
    EXPECT_EQ(ended, c.ended);
  }
}

// A ped's tick keeps its longest run of one question asked again at once, and how long it was.
TEST(EventReaderTest, AQuestionAskedAgainAtOnceCountsItsLongestRun) {
  using calls::Context;
  using K = calls::CallKind;
  const calls::Call dead = made(1, K::isEntityDead, Context::script);
  calls::Call human = made(1, K::isPedHuman, Context::script);
  human.setWords(std::array<std::uint64_t, 1>{7});
  const calls::Call player = made(1, K::playerPed, Context::script);
  const struct {
    const char* what;
    std::vector<calls::Call> calls;
    int repeats;
    std::string repeated;
  } cases[] = {
      {"a run of one", {dead, human, dead}, 0, ""},
      {"a run broken by another call", {dead, dead, player, dead, dead}, 2, "isEntityDead(7)"},
      {"the longest of two runs", {dead, dead, human, human, human}, 3, "isPedHuman(7)"},
      {"a run at the tick's end", {human, dead, dead, dead, dead}, 4, "isEntityDead(7)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<runner::PedTick> peds;
    runner::EventReader reader = runner::makeEventReader([&peds](const runner::PluginEvent& e) {
      if (const auto* ped = std::get_if<runner::PedTick>(&e)) peds.push_back(*ped);
    });
    for (const calls::Call& call : c.calls) runner::readCall(reader, call);
    runner::finishReading(reader);
    ASSERT_EQ(peds.size(), 1u);
    EXPECT_EQ(peds[0].repeats, c.repeats);
    EXPECT_EQ(peds[0].repeated, c.repeated);
  }
}

// A stream of calls about ped 7, and what the reader, the timeline and the chart make of it.
struct Read {
  std::vector<runner::PedTick> peds;
  std::vector<runner::PlayerPed> players;
  std::vector<std::string> timeline;
  std::string svg;
};

Read readAbout7(std::vector<calls::Call> calls) {
  static const std::int32_t listing[] = {7};
  runner::Scenario scenario;
  runner::DeclaredPed ped;
  ped.handle = 7;
  scenario.peds.push_back(ped);
  Read read;
  runner::Report report;
  runner::startReport(report, scenario, 2, [&read](const runner::TimelineLine& line) {
    read.timeline.push_back(std::to_string(line.tick) + " " + line.subject + ": " + line.what);
  });
  const runner::EventSink shown = report.reader.sink;
  report.reader.sink = [&read, shown](const runner::PluginEvent& event) {
    if (const auto* tick = std::get_if<runner::PedTick>(&event)) read.peds.push_back(*tick);
    if (const auto* player = std::get_if<runner::PlayerPed>(&event))
      read.players.push_back(*player);
    shown(event);
  };
  for (calls::Call& call : calls) {
    if (call.kind == calls::CallKind::worldGetAllPeds) {
      call.result = 1;
      call.listed = listing;
    }
    runner::reportCall(report, call);
  }
  runner::finishReport(report);
  read.svg = runner::svgChart(report.chart);
  return read;
}

// A call of `native` at `tick` about ped 7 (its arguments all 7, its out-pointers given), with
// that answer.
calls::Call askedOf7(std::int64_t tick, boundary::Native native, std::uint64_t answer) {
  const boundary::NativeRow& row = boundary::rowOf(native);
  calls::Call call = made(tick, calls::kindOf(native), calls::Context::script);
  std::vector<std::uint64_t> words(row.argumentCount, 7);
  call.setWords(words);
  call.result = row.result == boundary::Kind::text ? 1 : answer;
  call.text = "WEAPON_X";
  return call;
}

// The first native whose row visits a ped by its handle, to make ped 7 the one asked about.
boundary::Native aVisit() {
  for (std::size_t n = 0; n < boundary::kNativeCount; ++n) {
    const boundary::NativeRow& row = boundary::kNatives[n];
    const boundary::Meaning& meaning = boundary::kMeanings[n];
    if (meaning.role != boundary::Role::screening && !meaning.end.given && row.argumentCount > 0 &&
        row.arguments[0] == boundary::Kind::handle) {
      return static_cast<boundary::Native>(n);
    }
  }
  ADD_FAILURE() << "no native visits a ped";
  return {};
}

// Whatever native the table holds, the reader reads it as its row means, and the timeline and
// the chart say what its row says: a screening question passes a listed ped over with its
// words and visits nothing, an answer that ends a ped drops the ped tracked before, a native
// about the ped asked last is about that ped, and anything else visits. A native added with its
// row is tried here as it is, with no line of this test changed.
TEST(EventReaderTest, EveryNativeReadsAsItsRowMeans) {
  using calls::Context;
  using K = calls::CallKind;
  for (std::size_t n = 0; n < boundary::kNativeCount; ++n) {
    const auto native = static_cast<boundary::Native>(n);
    const boundary::NativeRow& row = boundary::rowOf(native);
    const boundary::Meaning& meaning = boundary::meaningOf(native);
    for (const bool answer : {false, true}) {
      SCOPED_TRACE(std::string(row.label) + (answer ? " answered true" : " answered false"));
      if (meaning.role == boundary::Role::playerQuery) {
        const Read read =
            readAbout7({made(1, K::worldGetAllPeds, Context::script), askedOf7(1, native, 7)});
        ASSERT_EQ(read.players.size(), 1u);
        EXPECT_EQ(read.players[0].ped, 7);
        continue;
      }
      const bool aboutPed = row.argumentCount > 0 && row.arguments[0] == boundary::Kind::handle;
      // Listed, and asked this alone (after a visit, for a native about the ped asked last).
      std::vector<calls::Call> once = {made(1, K::worldGetAllPeds, Context::script)};
      if (!aboutPed) once.push_back(askedOf7(1, aVisit(), 1));
      once.push_back(askedOf7(1, native, answer ? 1 : 0));
      const Read asked = readAbout7(once);
      ASSERT_EQ(asked.peds.size(), 1u);
      const runner::PedTick& ped = asked.peds[0];
      const bool passedOver = meaning.passOver.settles(answer);
      const bool ended = meaning.end.settles(answer);
      EXPECT_EQ(ped.passedOver == native, passedOver);
      EXPECT_EQ(ped.passedOver.has_value(), passedOver);
      EXPECT_EQ(ped.ended == native, ended);
      EXPECT_EQ(ped.tracked, (meaning.role != boundary::Role::screening || !aboutPed) && !ended);
      const std::string ignored = "1 ped 7: ignored: " + std::string(meaning.passOver.words);
      EXPECT_EQ(std::ranges::count(asked.timeline, ignored), passedOver ? 1 : 0);
      if (passedOver) {
        EXPECT_THAT(asked.svg, HasSubstr("ped 7, ticks 1-2: not tracked (" +
                                         std::string(meaning.passOver.chartWords) + ")"));
      }
      if (!meaning.end.given || !aboutPed) continue;
      // Visited at tick 1, asked this at tick 2: ended by the answer, or still tracked.
      const Read twice =
          readAbout7({made(1, K::worldGetAllPeds, Context::script), askedOf7(1, aVisit(), 1),
                      made(2, K::worldGetAllPeds, Context::script), askedOf7(2, aVisit(), 1),
                      askedOf7(2, native, answer ? 1 : 0)});
      ASSERT_EQ(twice.peds.size(), 2u);
      EXPECT_EQ(twice.peds[1].dropped, ended);
      EXPECT_EQ(std::ranges::count(twice.timeline,
                                   "2 ped 7: dropped (" + std::string(meaning.end.words) + ")"),
                ended ? 1 : 0);
    }
  }
}

}  // namespace
}  // namespace twinholster::testing
