// The timeline's words, the summary's arithmetic and the chart's shape, for events the bundled
// town never produces: each thing is said once, figures count ticks never played, and the
// chart stays well-formed and bounded whatever the peds are called and however long the run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <functional>

#include "calls/call_line.h"
#include "runner/report.h"
#include "runner/svg_chart.h"
#include "runner/timeline.h"
#include "sim/game_hash.h"

namespace twinholster::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// The handle is 7 because the events below mostly speak of ped 7; an event about another handle
// tests a ped the scenario does not declare.
runner::Scenario onePed(std::string name = "ped") {
  runner::Scenario scenario;
  runner::DeclaredPed ped;
  ped.handle = 7;
  ped.name = std::move(name);
  scenario.peds.push_back(ped);
  return scenario;
}

// Plays the events in order through a new timeline and flattens each line to "tick subject: what".
// The default scenario leaves its ped unnamed, so the expected lines need no name after a ped's
// first line.
std::vector<std::string> linesOf(const std::vector<runner::PluginEvent>& events,
                                 const runner::Scenario& scenario = onePed("")) {
  std::vector<std::string> lines;
  // The callback writes into `lines` by reference, so `lines` is declared first and outlives the
  // timeline.
  runner::Timeline timeline =
      runner::makeTimeline(scenario, [&lines](const runner::TimelineLine& line) {
        lines.push_back(std::to_string(line.tick) + " " + line.subject + ": " + line.what);
      });
  for (const runner::PluginEvent& event : events) runner::timelineEvent(timeline, event);
  // What is said of a key press depends on whether its release follows, so the timeline is
  // finished before the lines are returned; otherwise a line still waiting would be missed.
  runner::finishTimeline(timeline);
  return lines;
}

runner::KeyMessage key(std::int64_t tick, std::uint32_t code, bool up, int hostCalls = 0) {
  runner::KeyMessage message;
  message.tick = tick;
  // A release has its last two words at 1 and a press has both at 0: key(2, 72, true) gives {72,
  // 1, 0, 0, 0, 1, 1}.
  message.words = {code, 1, 0, 0, 0, up ? 1u : 0u, up ? 1u : 0u};
  message.hostCalls = hostCalls;
  return message;
}

// One ped's tick, with what the plugin asked made true by `change`.
runner::PedTick pedTick(std::int64_t tick, sim::Handle handle,
                        const std::function<void(runner::PedTick&)>& change = {}) {
  // Starts from a ped listed once and tracked, so that a case spells out only what differs.
  // `change` runs last and may undo these defaults, as the passed-over cases do with `tracked`.
  runner::PedTick ped;
  ped.tick = tick;
  ped.ped = handle;
  ped.listed = 1;
  ped.tracked = true;
  // An empty std::function throws when called, and the default argument is an empty one.
  if (change) change(ped);
  return ped;
}

// Tells the timeline what a weapon hash is called. The cases put it before the ticks that use the
// hash; a hash without a name is shown as eight hex digits, such as 0x0000000B.
runner::WeaponNamed named(std::uint32_t hash, std::string name) {
  return runner::WeaponNamed{hash, std::move(name)};
}

// Goes with a given weapon or a set attribute to say which native's row has the words for its
// value.
constexpr boundary::Native kGive = boundary::Native::giveWeaponToPed;
constexpr boundary::Native kAttribute = boundary::Native::setPedAttribute;

// `what` names the case when it fails. `lines` is the whole output expected, so a line too many or
// out of order fails just as a missing one does.
struct WordsCase {
  const char* what;
  std::vector<runner::PluginEvent> events;
  std::vector<std::string> lines;
};

// Each case plays its events into a timeline of its own, so nothing said in one case can silence a
// line in the next. Within a case the order and the tick numbers matter, since many lines depend
// on what was said before.
TEST(TimelineTest, SaysWhatEachEventShows) {
  calls::Call stray;
  stray.kind = calls::CallKind::setPedAttribute;
  // The call itself is an ordinary one; the keyboard context is what puts it out of place, and the
  // line names that context after the call.
  stray.from = calls::Context::keyboard;
  stray.setWords(std::vector<std::uint64_t>{7, 116, 1});
  // Hashed from the catalogue's name so that the line can show the name again, although the
  // scenario does not mention this belt.
  const std::uint32_t belt = sim::gameHash("belt_mr1_002_holster");
  const WordsCase cases[] = {
      {"another module",
       {runner::Registration{runner::Registration::What::script, true, calls::Identity::other,
                             0x1234}},
       {"0 plugin: registered its script with module 0x1234"}},
      {"a handler it never registered",
       {runner::Registration{runner::Registration::What::handler, false, calls::Identity::other,
                             0}},
       {"-1 plugin: unregistered a keyboard handler it had not registered"}},
      {"a press",
       {key(2, 72, false), key(2, 72, true)},
       {"2 key 72: pressed and released (the plugin made no host call)"}},
      {"a press the handler answered with calls",
       {key(2, 72, false, 2), key(2, 72, true, 1)},
       {"2 key 72: pressed (the plugin made 2 host calls)",
        "2 key 72: released (the plugin made 1 host call)"}},
      {"two keys down",
       {key(2, 72, false), key(2, 73, false)},
       {"2 key 72: pressed (the plugin made no host call)",
        "2 key 73: pressed (the plugin made no host call)"}},
      {"an empty listing",
       {runner::TickStarted{4, -3, 0, 0}},
       {"4 listing: empty: the world lists no ped"}},
      {"a fresh start of the script, and the first, which says nothing",
       {runner::ScriptStarted{1, false}, runner::ScriptStarted{5, true}},
       {"5 plugin: the host started the script again: the plugin starts over, knowing no ped"}},
      {"a call against the host's rules",
       {runner::OutOfPlace{3, calls::KeptCall(stray),
                           "setPedAttribute called from the keyboard handler"}},
       {"3 plugin: out of place: setPedAttribute called from the keyboard handler: "
        "setPedAttribute(7, 116, 1) from the keyboard handler"}},
      {"a belt the scenario does not name, and a component the catalogue does not know",
       {pedTick(1, 7,
                [&](runner::PedTick& p) {
                  // Four looked at means indices 0 to 3, so the search ended on the belt at index
                  // 3 and the line needs no count.
                  p.looked = 4;
                  p.components = 4;
                  p.beltAt = 3;
                  p.belt = belt;
                }),
        pedTick(1, 8,
                [](runner::PedTick& p) {
                  // The search stopped after one component of three without a belt, so the line
                  // says how far it came and what it saw last.
                  p.looked = 1;
                  p.components = 3;
                  p.lastAt = 0;
                  p.lastComponent = 0x1234;
                })},
       {"1 ped 7: wears belt_mr1_002_holster (component 3)",
        "1 ped 8: looked at 1 of its 3 components, the last component 0x00001234 (component 0)"}},
      {"said once until it changes, and in the singular for one",
       {pedTick(1, 7, [](runner::PedTick& p) { p.readyAsked = 1; }),
        pedTick(2, 7, [](runner::PedTick& p) { p.readyAsked = 1; }),
        pedTick(3, 7,
                [](runner::PedTick& p) {
                  // A count of -1 is told like a count of none.
                  p.readyAsked = 1;
                  p.ready = true;
                  p.countAsked = true;
                  p.components = -1;
                }),
        pedTick(4, 7,
                [](runner::PedTick& p) {
                  p.readyAsked = 1;
                  p.ready = true;
                  p.countAsked = true;
                  p.components = 1;
                  p.looked = 1;
                }),
        pedTick(5, 7,
                [](runner::PedTick& p) {
                  // The same finding as at tick 4, although readiness was not asked this time, so
                  // no further line is expected.
                  p.countAsked = true;
                  p.components = 1;
                  p.looked = 1;
                })},
       {"1 ped 7: its clothing is not ready to be looked at yet", "3 ped 7: it wears no components",
        "4 ped 7: no holster belt among its 1 component"}},
      {"nothing valid, said once while it is the same",
       {named(0xA, "WEAPON_KIT_CAMERA"), named(0xB, "WEAPON_KIT_CAMERA_DUALWIELD"),
        pedTick(1, 7,
                [](runner::PedTick& p) {
                  // The counterpart comes before the weapon's own name, the order in which an
                  // arming attempt asks about them, and the line names them in that order.
                  p.slotAsked = true;
                  p.carried = 0xA;
                  p.validAsked = true;
                  p.invalid = {0xB, 0xA};
                }),
        pedTick(3, 7,
                [](runner::PedTick& p) {
                  // Nothing happened to this ped at tick 2; a gap between two equal findings does
                  // not make the second one news.
                  p.slotAsked = true;
                  p.carried = 0xA;
                  p.validAsked = true;
                  p.invalid = {0xB, 0xA};
                })},
       {"1 ped 7: nothing valid to give: neither WEAPON_KIT_CAMERA_DUALWIELD nor "
        "WEAPON_KIT_CAMERA is a valid weapon"}},
      {"no weapon at all",
       {pedTick(1, 7,
                [](runner::PedTick& p) {
                  // `carried` is left unset, so the line gives that as the reason and does not
                  // mention the two invalid hashes.
                  p.slotAsked = true;
                  p.validAsked = true;
                  p.invalid = {0x1, 0x2};
                })},
       {"1 ped 7: nothing valid to give: it carries no weapon"}},
      {"armed, lost and armed again, as it happened",
       {named(0xA, "WEAPON_A"),
        pedTick(1, 7,
                [](runner::PedTick& p) {
                  // The same weapon given twice, told apart by the attach point: 2 is the right
                  // holster and 3 the left.
                  p.given = {{0xA, 2, kGive}, {0xA, 3, kGive}};
                  p.attributes = {{116, 1, kAttribute}};
                  // A hash found invalid on the way to a successful arming is added in brackets,
                  // and by its number, since no event named 0xB.
                  p.invalid = {0xB};
                  p.fromFallbackSlot = true;
                }),
        pedTick(2, 7,
                [](runner::PedTick& p) {
                  // The loss is told by the weapon the check asked about, so `checked` has to be
                  // set along with `lost`.
                  p.checkAsked = true;
                  p.checked = 0xA;
                  p.lost = true;
                  p.armedBefore = true;
                }),
        pedTick(3, 7,
                [](runner::PedTick& p) {
                  // `armedBefore` is what turns "armed" into "armed again".
                  p.given = {{0xA, 2, kGive}};
                  p.armedBefore = true;
                })},
       {"1 ped 7: armed  WEAPON_A in the right holster (2), WEAPON_A in the left holster (3)  "
        "(carried in the fallback slot)  (weapon 0x0000000B is no valid weapon)",
        "1 ped 7: attributes set: prefer dual wield on (116=1)", "2 ped 7: lost WEAPON_A",
        "3 ped 7: armed again  WEAPON_A in the right holster (2)"}},
      // The words are the rows' own: a value they do not name is shown as its number alone.
      {"an attach point and attributes the rows have no words for",
       {named(0xA, "WEAPON_A"),
        pedTick(1, 7,
                [](runner::PedTick& p) {
                  p.given = {{0xA, 7, kGive}};
                  // Three ways an attribute can be worded: 200 is unknown and shown as numbers,
                  // 116 is known but its value 5 is not, and 54 has words for both itself and 0.
                  p.attributes = {{200, 1, kAttribute}, {116, 5, kAttribute}, {54, 0, kAttribute}};
                }),
        pedTick(2, 7,
                [](runner::PedTick& p) {
                  // The plugin's own arming sets 91 to 0; this is the other value, to have its
                  // word checked too.
                  p.attributes = {{91, 1, kAttribute}};
                })},
       {"1 ped 7: armed  WEAPON_A at attach point 7",
        "1 ped 7: attributes set: attribute 200=1, prefer dual wield (116=5), always equip best "
        "weapon off (54=0)",
        "2 ped 7: attributes set: use range-based weapon selection on (91=1)"}},
      {"passed over once per reason, dropped and no longer visited",
       {pedTick(1, 7,
                [](runner::PedTick& p) {
                  p.tracked = false;
                  p.passedOver = boundary::Native::isPedHuman;
                }),
        pedTick(2, 7,
                [](runner::PedTick& p) {
                  // The same reason as at tick 1, so nothing is said; the new reason at tick 3
                  // gets a line of its own.
                  p.tracked = false;
                  p.passedOver = boundary::Native::isPedHuman;
                }),
        pedTick(3, 7,
                [](runner::PedTick& p) {
                  p.tracked = false;
                  p.passedOver = boundary::Native::isEntityDead;
                }),
        pedTick(4, 8,
                [](runner::PedTick& p) {
                  // The ped is both passed over and dropped for being dead in one tick, and only
                  // the drop is told.
                  p.tracked = false;
                  p.passedOver = boundary::Native::isEntityDead;
                  p.ended = boundary::Native::isEntityDead;
                  p.dropped = true;
                }),
        pedTick(5, 8,
                [](runner::PedTick& p) {
                  // Still dead one tick later, which the drop has already said.
                  p.tracked = false;
                  p.passedOver = boundary::Native::isEntityDead;
                }),
        runner::NoLongerVisited{6, 9}},
       {"1 ped 7: ignored: not human", "3 ped 7: ignored: dead", "4 ped 8: dropped (dead)",
        "6 ped 9: no longer visited"}},
      {"a question asked again at once, and a listing that names a ped twice",
       {pedTick(2, 7,
                [](runner::PedTick& p) {
                  p.listed = 2;
                  p.repeated = "isEntityDead(7)";
                  p.repeats = 2;
                })},
       {"2 ped 7: listed twice in one listing", "2 ped 7: asked isEntityDead(7) 2 times in a row"}},
  };
  // Uses EXPECT, so one failing case does not hide those after it.
  for (const WordsCase& c : cases) {
    EXPECT_THAT(linesOf(c.events), ElementsAreArray(c.lines)) << c.what;
  }
}

// The name belongs to the first line about the ped, here the one that ignores it, and is not
// repeated at tick 2. The escape byte comes out as the four visible characters \x1B, so printing a
// line cannot colour a terminal. Ped 8 is not in the scenario and has no name to show.
TEST(TimelineTest, APedsFirstLineSaysItsScenarioNameWithoutItsControlBytes) {
  EXPECT_THAT(linesOf({pedTick(1, 7,
                               [](runner::PedTick& p) {
                                 p.tracked = false;
                                 p.passedOver = boundary::Native::isPedHuman;
                               }),
                       pedTick(2, 7, [](runner::PedTick& p) { p.firstTracked = true; }),
                       pedTick(2, 8, [](runner::PedTick& p) { p.firstTracked = true; })},
                      onePed("the sheriff's \x1B[31mhorse")),
              ElementsAre("1 ped 7: ignored: not human  (the sheriff's \\x1B[31mhorse)",
                          "2 ped 7: tracked", "2 ped 8: tracked"));
}

// The first listing is full with 976 peds left over, and the second says the same and stays
// silent. The two events without a player's ped are worded differently, because the first comes
// before there has been one and the last follows ped 5.
TEST(TimelineTest, SaysOnceThatThePlayerHasNoPedAndThatTheListingIsFull) {
  EXPECT_THAT(linesOf({runner::PlayerPed{1, 0, true}, runner::TickStarted{1, 1024, 1024, 976},
                       runner::TickStarted{2, 1024, 1024, 976},
                       runner::PlayerPed{3, 5, false, true}, runner::PlayerPed{4, 0, false}}),
              ElementsAre("1 player: none: no ped is the player's",
                          "1 listing: full: 976 more peds than the 1024 it holds are not listed",
                          "3 ped 5: is now the player's ped; the plugin still visits it",
                          "4 player: none any more"));
}

TEST(TimelineTest, ALongerSubjectThanForeseenPushesOnlyItsOwnLine) {
  runner::Scenario scenario = onePed();
  // With 12 ticks the tick column is two digits wide, hence the two spaces before 3. "ped 7" is
  // padded to the width of "plugin", and two spaces follow.
  const runner::TimelineLayout layout = runner::layoutFor(scenario, 12);
  EXPECT_EQ(runner::formatLine(layout, {3, "ped 7", "tracked"}), "tick  3  ped 7   tracked\n");
  // This subject is wider than its column; it keeps the two spaces after it and shifts only its
  // own text.
  EXPECT_EQ(runner::formatLine(layout, {3, "ped -2147483648", "tracked"}),
            "tick  3  ped -2147483648  tracked\n");
  // "unload" takes the place of the word and the number together and is padded to the same nine
  // characters as "tick  3  ".
  EXPECT_EQ(runner::formatLine(layout, {runner::kWhileUnloading, "plugin", "x"}),
            "unload   plugin  x\n");
}

// Three peds are reported as unlisted and one of them, ped 5, is listed at tick 2; the summary
// counts a single ped.
TEST(SummaryTest, CountsPedsTheListingNeverHadRoomFor) {
  runner::Summary summary = runner::makeSummary(2);
  runner::PedTick listed = pedTick(2, 5, [](runner::PedTick& p) { p.firstListed = true; });
  for (const runner::PluginEvent& event :
       std::vector<runner::PluginEvent>{runner::Unlisted{5, false}, runner::Unlisted{6, false},
                                        listed, runner::Unlisted{7, true}}) {
    runner::summaryEvent(summary, event);
  }
  // Set by hand, since none of these events carries it; at 1 it also checks the singular wording.
  summary.eventsNotPlayed = 1;
  EXPECT_THAT(runner::formatSummary(summary),
              HasSubstr("never listed: 1 ped, for whom the listing had no room\n"
                        "not played: 1 scenario event after tick 2\n"));
}

TEST(SummaryTest, CountsNativesPerTickWithAnEvenMedianAndTicksNeverPlayed) {
  runner::Summary summary = runner::makeSummary(6);
  const std::uint64_t natives[] = {3, 1, 10, 2};
  // Given out of order on purpose of the check: the least, the median and the most must not depend
  // on which tick had which count.
  for (std::int64_t tick = 1; tick <= 4; ++tick) {
    runner::summaryEvent(summary, runner::TickEnded{tick, natives[tick - 1]});
  }
  // Ticks 5 and 6 were never played: none, one, two, three, ten, and none again.
  const runner::NativesPerTick figures = runner::nativesPerTick(summary);
  EXPECT_EQ(figures.least, 0u);
  EXPECT_EQ(figures.most, 10u);
  // Sorted, the six counts are 0, 0, 1, 2, 3 and 10; the middle two, 1 and 2, average to 1.5.
  EXPECT_DOUBLE_EQ(figures.median, 1.5);
  EXPECT_THAT(runner::formatSummary(summary),
              HasSubstr("native calls per tick: least 0, median 1.5, most 10"));
  // With no call out of place the summary has no line about them, not one that counts zero.
  EXPECT_THAT(runner::formatSummary(summary), Not(HasSubstr("out of place")));
}

// restart gives the call its tick, kind and context, and the words are set after it.
calls::Call callOf(calls::CallKind kind, std::vector<std::uint64_t> words, std::int64_t tick) {
  calls::Call call;
  call.restart(tick, kind, calls::Context::script);
  call.setWords(words);
  return call;
}

// The departure of a replay that asked setPedAttribute(101, 54, 1) where its trace holds 54 = 0.
calls::Departure departure(calls::Departure::Where where, std::int64_t tick, std::int64_t line) {
  calls::Departure d;
  d.where = where;
  d.tick = tick;
  d.line = line;
  // The two calls differ in their last word alone, so a text that shows both has to print their
  // arguments.
  d.recorded = calls::KeptCall(callOf(calls::CallKind::setPedAttribute, {101, 54, 0}, tick));
  d.asked = calls::KeptCall(callOf(calls::CallKind::setPedAttribute, {101, 54, 1}, tick));
  return d;
}

// A departed replay's summary says where it departed, and counts the ticks played whole before
// it: never "0 ticks" with a median of 0.
TEST(SummaryTest, ADepartedReplaySaysInWhichTickAndAtWhichLineItDeparted) {
  using Where = calls::Departure::Where;
  // `says` is how the summary must begin, and `natives` is the text of its line about native
  // calls.
  const struct {
    const char* what;
    calls::Departure departure;
    std::string says;
    std::string natives;
  } cases[] = {
      {"in the first tick", departure(Where::differs, 1, 62),
       "summary: no tick played whole: departed from the trace in tick 1, at line 62; 0 peds "
       "seen, ",
       "native calls per tick: none, since no tick was played whole\n"},
      {"while loading", departure(Where::differs, 0, 3),
       "summary: no tick played whole: departed from the trace while the plugin loaded, at line "
       "3; ",
       "native calls per tick: none, since no tick was played whole\n"},
      {"in the third tick, its cut tick not counted", departure(Where::differs, 3, 300),
       "summary: 2 ticks played whole, then departed from the trace in tick 3, at line 300; ",
       "native calls per tick: least 10, median 15, most 20\n"},
      {"past the trace's ticks", departure(Where::pastTicks, 4, 700),
       "summary: 3 ticks played whole, then asked past the trace's ticks in tick 4, where they "
       "end at line 700; ",
       "native calls per tick: least 7, median 10, most 20\n"},
      {"past a cut trace's end", departure(Where::pastEnd, 4, 120),
       "summary: 3 ticks played whole, then asked past the trace's end in tick 4, at line 120; ",
       "native calls per tick: least 7, median 10, most 20\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    runner::Report report;
    runner::startReport(report, onePed(), 12, {});
    const std::uint64_t natives[] = {10, 20, 7};
    // Sends an end for each tick up to the departure, three at most, as `natives` has three
    // counts. Departing at tick 0, while loading, sends none; departing at tick 4 sends all three,
    // and their sorted counts 7, 10 and 20 have the median 10.
    for (std::int64_t tick = 1; tick <= std::min<std::int64_t>(c.departure.tick, 3); ++tick) {
      runner::summaryEvent(report.summary, runner::TickEnded{tick, natives[tick - 1]});
    }
    // Comes after the ticks, because the tick of the departure may have been counted already.
    // Departing in tick 3 takes its 7 back out, which leaves 10 and 20 with a median of 15.
    runner::departReport(report, c.departure);
    const std::string summary = runner::formatSummary(report.summary);
    EXPECT_THAT(summary, StartsWith(c.says));
    // The newline in front ties the text to the start of a line.
    EXPECT_THAT(summary, HasSubstr("\n" + c.natives));
    EXPECT_THAT(summary, Not(HasSubstr("0 ticks")));
  }
}

// The number that follows the first `marker` from `from` on.
int numberAfter(const std::string& text, const std::string& marker, std::size_t from) {
  const std::size_t at = text.find(marker, from);
  // stoi reads as far as the digits go, so the text after the number does not matter; -1 means the
  // marker was not found.
  return at == std::string::npos ? -1 : std::stoi(text.substr(at + marker.size()));
}

// `ticks` is the length of the run and may be greater than the last tick in the events, which
// several tests use to see how a chart fills the rest.
runner::Chart chartOf(const runner::Scenario& scenario, std::int64_t ticks,
                      const std::vector<runner::PluginEvent>& events) {
  runner::Chart chart = runner::makeChart(scenario, ticks);
  for (const runner::PluginEvent& event : events) runner::chartEvent(chart, event);
  return chart;
}

// The name holds each character that would break out of the markup or of an attribute. The run has
// 4 ticks but the events end at 2, so the dropped state must be carried on to the end.
TEST(SvgChartTest, NamesAreEscapedAndEachRunOfOneStateIsOneBox) {
  const runner::Chart chart = chartOf(onePed("Bill & Ted <\"x\">"), 4,
                                      {pedTick(1, 7,
                                               [](runner::PedTick& p) {
                                                 p.firstTracked = true;
                                                 p.readyAsked = 1;
                                               }),
                                       runner::TickEnded{1, 6},
                                       pedTick(2, 7,
                                               [](runner::PedTick& p) {
                                                 p.tracked = false;
                                                 p.passedOver = boundary::Native::isEntityDead;
                                                 p.ended = boundary::Native::isEntityDead;
                                                 p.dropped = true;
                                               }),
                                       runner::TickEnded{2, 3}});
  const std::string svg = runner::svgChart(chart);
  EXPECT_THAT(svg, HasSubstr("ped 7  Bill &amp; Ted &lt;&quot;x&quot;&gt;"));
  EXPECT_THAT(svg, Not(HasSubstr("<\"x\">")));
  // Searching at tick 1, dropped from tick 2 on, the run's end included: two boxes.
  EXPECT_THAT(svg, HasSubstr(", tick 1: searching</title>"));
  EXPECT_THAT(svg, HasSubstr(", ticks 2-4: dropped</title>"));
  // "</svg>\n" is 7 characters long, so finding it at size - 7 means that the drawing is closed
  // and nothing follows.
  EXPECT_EQ(svg.rfind("</svg>\n"), svg.size() - 7);
}

// An empty listing's colour is its own: on the strip and its legend swatch, nowhere else.
TEST(SvgChartTest, AnEmptyListingHasAColourOfItsOwn) {
  const runner::Chart chart = chartOf(onePed(), 2,
                                      {runner::TickStarted{1, 0, 0, 0}, runner::TickEnded{1, 1},
                                       pedTick(2, 7), runner::TickEnded{2, 5}});
  const std::string svg = runner::svgChart(chart);
  const std::size_t mark = svg.find("<title>tick 1: the listing was empty</title>");
  ASSERT_NE(mark, std::string::npos);
  // Takes the last fill before the tooltip, which is the colour of the mark itself. The piece cut
  // out runs from the attribute's name through its closing quote, so a longer value that starts
  // the same is not counted.
  const std::size_t fill = svg.rfind("fill=\"", mark);
  const std::string colour = svg.substr(fill, svg.find('"', fill + 6) + 1 - fill);
  std::size_t uses = 0;
  for (std::size_t at = svg.find(colour); at != std::string::npos; at = svg.find(colour, at + 1)) {
    ++uses;
  }
  // One use for the strip and one for the legend.
  EXPECT_EQ(uses, 2u) << colour;
}

TEST(SvgChartTest, SaysWhyAPedIsNotTrackedAndGivesNothingValidItsOwnState) {
  // The horse is turned away as not human, while ped 7 has its only candidate found invalid and is
  // given nothing. Just tick 1 is played, and both states are expected to last through tick 2.
  runner::Scenario scenario = onePed();
  runner::DeclaredPed horse;
  horse.handle = 8;
  scenario.peds.push_back(horse);
  const runner::Chart chart = chartOf(scenario, 2,
                                      {pedTick(1, 8,
                                               [](runner::PedTick& p) {
                                                 p.tracked = false;
                                                 p.passedOver = boundary::Native::isPedHuman;
                                               }),
                                       pedTick(1, 7,
                                               [](runner::PedTick& p) {
                                                 p.validAsked = true;
                                                 p.invalid = {0xA};
                                               }),
                                       runner::TickEnded{1, 1}});
  const std::string svg = runner::svgChart(chart);
  EXPECT_THAT(svg, HasSubstr("ticks 1-2: not tracked (not human)"));
  EXPECT_THAT(svg, HasSubstr("ticks 1-2: nothing valid"));
}

TEST(SvgChartTest, ALongRunIsDrawnInSpansWithinABoundedWidth) {
  // 100000 ticks over 300 columns round up to 334 a column. Tick 5000 falls in the fifteenth
  // column, which runs from 14 * 334 + 1 = 4677 to 15 * 334 = 5010.
  constexpr std::int64_t kTicks = 100000;
  std::vector<runner::PluginEvent> events = {
      pedTick(1, 7, [](runner::PedTick& p) { p.firstTracked = true; })};
  for (std::int64_t tick = 1; tick <= kTicks; ++tick) {
    // Pushed before the end of its tick, as an event belongs to the tick that has not ended yet.
    if (tick == 5000) {
      events.push_back(pedTick(tick, 7, [](runner::PedTick& p) { p.given = {{0xA, 2}}; }));
    }
    // Built in place: GCC 12 warns of a moved variant's string as maybe uninitialised.
    events.emplace_back(std::in_place_type<runner::TickEnded>, tick, 1u);
  }
  const std::string name =
      "a name far too long to fit the label column, however wide the chart lets that column grow";
  const runner::Chart chart = chartOf(onePed(name), kTicks, events);
  EXPECT_LE(chart.columns, 300);
  const std::string svg = runner::svgChart(chart);
  EXPECT_LE(numberAfter(svg, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"", 0), 1600);
  EXPECT_THAT(svg, HasSubstr("ticks (334 a column)"));
  // The column holding tick 5000 tells what happened in its span.
  EXPECT_THAT(svg, HasSubstr("ticks 4677-5010: searching in ticks 4677-4999, armed in ticks "
                             "5000-5010; weapons given"));
  // The label is cut short where the chart has no more room, its full text kept for the tooltip.
  const std::string label = "<title>ped 7  " + name + "</title>ped 7  a name far too long";
  // The text cut out here starts with the tooltip and ends with the visible label, so it holds the
  // name twice, once whole and once shortened.
  const std::size_t cut = svg.find(label);
  ASSERT_NE(cut, std::string::npos);
  const std::string shown = svg.substr(cut, svg.find("</text>", cut) - cut);
  EXPECT_TRUE(shown.ends_with("\u2026")) << shown;
  // `label` already has the first 19 characters of the visible name, so an uncut label would
  // measure label + name - 19. Being under label + name - 20 means it lost more than the three
  // bytes of the ellipsis put back.
  EXPECT_LT(shown.size(), label.size() + name.size() - 20) << shown;
  // Tick labels stand far enough apart never to run together; the first axis's line is the one
  // that holds the label of tick 1.
  const std::size_t first = svg.find("\" text-anchor=\"middle\" fill=\"#374151\">1</text>");
  ASSERT_NE(first, std::string::npos);
  const std::size_t y = svg.rfind(" y=\"", first);
  // Rebuilds the y attribute and the anchor that follows it, which the labels on the same axis
  // share. Searching for this text finds those labels and passes over text at another height.
  const std::string axis = svg.substr(y, first - y) + "\" text-anchor=\"middle\"";
  std::vector<int> labels;
  for (std::size_t at = svg.find(axis); at != std::string::npos; at = svg.find(axis, at + 1)) {
    const std::size_t x = svg.rfind("x=\"", at);
    // The x attribute stands just before y; the piece passed to stoi still has its closing quote,
    // where the number ends.
    labels.push_back(std::stoi(svg.substr(x + 3, at - x - 3)));
  }
  // Makes sure the loop below has neighbours to compare; with fewer labels it would pass without
  // checking anything.
  ASSERT_GT(labels.size(), 2u);
  for (std::size_t i = 1; i < labels.size(); ++i) {
    EXPECT_GE(labels[i] - labels[i - 1], 6 * 7 + 6) << i;
  }
}

// One ped's tick in which it was found with nothing valid to give, or armed and then losing its
// weapon, or given weapons.
runner::PedTick nothingValidAt(std::int64_t tick, sim::Handle handle) {
  // A validity question, an invalid hash and no weapon given together make the "nothing valid"
  // state.
  return pedTick(tick, handle, [](runner::PedTick& p) {
    p.validAsked = true;
    p.invalid = {0xA};
  });
}
runner::PedTick lostAt(std::int64_t tick, sim::Handle handle) {
  // A lost weapon puts the ped back to "ready" in the chart, so alternating this with
  // nothingValidAt changes its state at each tick.
  return pedTick(tick, handle, [](runner::PedTick& p) {
    p.checkAsked = true;
    p.lost = true;
  });
}
runner::PedTick givenAt(std::int64_t tick, sim::Handle handle) {
  return pedTick(tick, handle, [](runner::PedTick& p) { p.given = {{0xA, 2, kGive}}; });
}

// The heights of the bands drawn in the cell whose tooltip is `title`, top to bottom.
std::vector<int> bandHeights(const std::string& svg, const std::string& title) {
  // Stays empty when no cell has this tooltip, so the callers check the size before they index.
  std::vector<int> heights;
  const std::size_t at = svg.find("<g><title>" + title + "</title>");
  if (at == std::string::npos) return heights;
  const std::size_t end = svg.find("</g>", at);
  // Stops at the end of the cell's own group. A search that finds nothing gives npos, the largest
  // value there is, and ends the loop as well.
  for (std::size_t h = svg.find("height=\"", at); h < end; h = svg.find("height=\"", h + 1)) {
    heights.push_back(std::stoi(svg.substr(h + 8)));
  }
  return heights;
}

// Past 300 ticks a column stands for several: it shows every state held in it, each in
// proportion to its ticks, and its tooltip says which ticks held which.
TEST(SvgChartTest, AColumnOfSeveralTicksShowsEachStateItHeldInProportion) {
  // 2100 ticks over 300 columns are exactly 7 each, so the first column holds ticks 1 to 7 and the
  // second 8 to 14.
  constexpr std::int64_t kTicks = 2100;  // seven a column
  runner::Scenario scenario = onePed("flickering");
  for (const sim::Handle handle : {8, 9}) {
    runner::DeclaredPed ped;
    ped.handle = handle;
    scenario.peds.push_back(ped);
  }
  std::vector<runner::PluginEvent> events;
  for (std::int64_t tick = 1; tick <= kTicks; ++tick) {
    // Nothing valid to give at one tick, ready to try again at the next, for ever.
    events.push_back(tick % 2 == 1 ? nothingValidAt(tick, 7) : lostAt(tick, 7));
    // Searching three ticks, its belt found at the fourth, armed from the fifth.
    if (tick <= 3) events.push_back(pedTick(tick, 8, [](runner::PedTick& p) { p.readyAsked = 1; }));
    // Finding the belt without being given a weapon yet makes the ped "ready" for this one tick.
    if (tick == 4) events.push_back(pedTick(tick, 8, [](runner::PedTick& p) { p.beltAt = 1; }));
    if (tick == 5) events.push_back(givenAt(tick, 8));
    // Armed, its weapon lost for one tick of the 1,400 the last columns hold.
    if (tick == 1) events.push_back(givenAt(tick, 9));
    // Lost at 10 and given again at 11, so the second column has one ready tick among six armed
    // ones.
    if (tick == 10) events.push_back(lostAt(tick, 9));
    if (tick == 11) events.push_back(givenAt(tick, 9));
    events.emplace_back(std::in_place_type<runner::TickEnded>, tick, 1u);
  }
  const runner::Chart chart = chartOf(scenario, kTicks, events);
  ASSERT_EQ(chart.span, 7);
  const runner::ChartCell& first = chart.rows[0].cells[0];
  // Of ticks 1 to 7, the odd ones 1, 3, 5 and 7 have nothing valid and the even ones 2, 4 and 6
  // are ready.
  EXPECT_EQ(first.ticksIn[static_cast<std::size_t>(runner::PedState::nothingValid)], 4u);
  EXPECT_EQ(first.ticksIn[static_cast<std::size_t>(runner::PedState::ready)], 3u);
  // The cell's own state is the one at its last tick, 7, and not simply the one it held longest.
  EXPECT_EQ(first.state, runner::PedState::nothingValid);

  const std::string svg = runner::svgChart(chart);
  const std::string flicker =
      "ped 7  flickering, ticks 1-7: ready in 3 ticks, nothing valid in 4 ticks, changing state "
      "at every tick; nothing valid at its end";
  EXPECT_THAT(svg, HasSubstr(flicker));
  // Both states drawn, the one of four ticks taller, filling the cell together.
  const std::vector<int> flickerBands = bandHeights(svg, flicker);
  // An ASSERT, since the next checks index both bands; on a failure it prints the markup around
  // the cell.
  ASSERT_EQ(flickerBands.size(), 2u) << svg.substr(svg.find(flicker) - 10, 400);
  EXPECT_LT(flickerBands[0], flickerBands[1]);
  // The bands have to add up to the cell's full height of 18, so rounding the shares of 3 and 4
  // ticks may neither leave a gap nor spill over.
  EXPECT_EQ(flickerBands[0] + flickerBands[1], 18);
  // The next column holds three of nothing valid and four of ready: the other way round.
  EXPECT_THAT(svg, HasSubstr("ped 7  flickering, ticks 8-14: ready in 4 ticks, nothing valid in "
                             "3 ticks, changing state at every tick; ready at its end"));
  // A few runs are told with their ticks, in order.
  EXPECT_THAT(svg, HasSubstr("ped 8, ticks 1-7: searching in ticks 1-3, ready in tick 4, armed "
                             "in ticks 5-7; weapons given"));
  const std::string lost =
      "ped 9, ticks 8-14: armed in ticks 8-9, ready in tick 10, armed in ticks 11-14; weapons "
      "given";
  EXPECT_THAT(svg, HasSubstr(lost));
  // A single tick of a column is drawn, however little of the column it is.
  const std::vector<int> lostBands = bandHeights(svg, lost);
  // The ped is armed in two separate runs, yet there are two bands and not three: a state gets one
  // band for all its ticks in the column.
  ASSERT_EQ(lostBands.size(), 2u);
  // The ready band comes first. One tick of seven is a share of about 2.6 of the 18, and it must
  // not shrink below 2.
  EXPECT_GE(lostBands[0], 2);
  EXPECT_THAT(svg, HasSubstr("a column's states, by their share of its ticks"));
}

// A column of more ticks than a cell counts exactly says so, and never a wrong number.
TEST(SvgChartTest, AColumnOfMoreTicksThanACellCountsSaysAtLeast) {
  // 70000 alternating ticks change state 69999 times, more than the cell can tell exactly, while
  // the 35000 ticks of each state still come out right. Only the first of the 300 columns is
  // played, which keeps the list of events small.
  constexpr std::int64_t kSpan = 70000;
  std::vector<runner::PluginEvent> events;
  for (std::int64_t tick = 1; tick <= kSpan; ++tick) {
    events.push_back(tick % 2 == 1 ? nothingValidAt(tick, 7) : lostAt(tick, 7));
    events.emplace_back(std::in_place_type<runner::TickEnded>, tick, 1u);
  }
  const runner::Chart chart = chartOf(onePed("flickering"), 300 * kSpan, events);
  // The expected text names ticks 1-70000, so the column must span exactly these ticks.
  ASSERT_EQ(chart.span, kSpan);
  EXPECT_THAT(runner::svgChart(chart),
              HasSubstr("ped 7  flickering, ticks 1-70000: ready in 35000 ticks, nothing valid in "
                        "35000 ticks, changing state 65534 times or more; ready at its end"));
}

// Who was the player's ped when: each label says it, in the ticks it was.
TEST(SvgChartTest, ALabelSaysWhenItsPedWasThePlayers) {
  runner::Scenario scenario = onePed("Arthur, the player");
  runner::DeclaredPed guard;
  guard.handle = 8;
  guard.name = "guard";
  scenario.peds.push_back(guard);
  std::vector<runner::PluginEvent> events;
  for (std::int64_t tick = 1; tick <= 10; ++tick) {
    if (tick % 2 == 1) {
      // The player's ped changes at each odd tick: 7 at ticks 1, 5 and 9, and 8 at ticks 3 and 7.
      // The last value marks the first answer of the run.
      events.push_back(runner::PlayerPed{tick, tick % 4 == 3 ? 8 : 7, tick == 1});
    }
    events.emplace_back(std::in_place_type<runner::TickEnded>, tick, 1u);
  }
  const std::string svg = runner::svgChart(chartOf(scenario, 10, events));
  // Three separate spells are shortened to their number, the first and the last. The last is open,
  // "from tick 9", because it still holds when the run ends.
  EXPECT_THAT(svg, HasSubstr(">ped 7  Arthur, the player  <tspan fill=\"#ea580c\">the player's "
                             "ped 3 times, first in ticks 1-2, last from tick 9</tspan>"));
  // Two spells are few enough to be given in full.
  EXPECT_THAT(svg, HasSubstr(">ped 8  guard  <tspan fill=\"#ea580c\">the player's ped in ticks "
                             "3-4 and 7-8</tspan>"));
  // Neither ped is in a listing here, so the state stays the same throughout; the tooltip is
  // nevertheless split where the ped becomes or stops being the player's.
  EXPECT_THAT(svg, HasSubstr("ped 8  guard, ticks 3-4: not listed; the player's ped"));
  EXPECT_THAT(svg, HasSubstr("ped 8  guard, ticks 5-6: not listed</title>"));
}

// A name is cut only where the chart has no room: a short run's label column widens for it.
TEST(SvgChartTest, ANameIsCutOnlyWhereTheChartHasNoRoom) {
  const std::string name = "Deputy Marshal Bartholomew Augustus Featherstonehaugh-Cholmondeley III";
  const std::string svg =
      runner::svgChart(chartOf(onePed(name), 12, {pedTick(1, 7), runner::TickEnded{1, 1}}));
  EXPECT_THAT(svg, HasSubstr("</title>ped 7  " + name + "</text>"));
  EXPECT_THAT(svg, Not(HasSubstr("\u2026")));
  // The cells start right of the label, however long it is.
  const int cellsAt = numberAfter(svg, "<rect x=\"", svg.find("</title>ped 7  "));
  // The name is 70 characters long, and 12 + 70 * 6 = 432 is the position the first cell has to
  // lie beyond.
  EXPECT_GT(cellsAt, 12 + 70 * 6);
}

// A replay that departed in its first tick: the chart ends with that tick and shows the listing
// it played, the peds listed but never visited said so, and where the replay departed.
TEST(SvgChartTest, ADepartedReplayShowsTheListingItPlayedAndWhereItDeparted) {
  // The scenario is empty, so the rows come from the events alone. Ped 100 is the player's, 101 is
  // given a weapon, and 102 is listed without a visit or a reason for passing it over.
  runner::Chart chart =
      chartOf(runner::Scenario{}, 12,
              {runner::PlayerPed{1, 100, true},
               pedTick(1, 100,
                       [](runner::PedTick& p) {
                         p.tracked = false;
                         p.playersPed = true;
                       }),
               givenAt(1, 101), pedTick(1, 102, [](runner::PedTick& p) { p.tracked = false; }),
               runner::TickEnded{1, 40}});
  // Marked after the events have been played. The chart was made for 12 ticks and is cut to the
  // one column that the replay reached.
  runner::markDeparture(chart, departure(calls::Departure::Where::differs, 1, 62));
  EXPECT_EQ(chart.columns, 1);
  const std::string svg = runner::svgChart(chart);
  EXPECT_THAT(svg, HasSubstr("<title>tick 1: the replay departed from its trace here, at line 62: "
                             "recorded setPedAttribute(101, 54, 0), asked setPedAttribute(101, "
                             "54, 1)</title>"));
  EXPECT_THAT(svg, HasSubstr("ped 100, tick 1: not tracked (the player's ped)</title>"));
  EXPECT_THAT(svg, HasSubstr("ped 101, tick 1: armed; weapons given</title>"));
  // The same fields would otherwise read as a ped waiting to be visited; the departure supplies
  // the reason.
  EXPECT_THAT(svg, HasSubstr("ped 102, tick 1: not tracked (listed; the replay departed before "
                             "the plugin visited it)</title>"));
  EXPECT_THAT(svg, Not(HasSubstr("not listed yet")));
  // Said under the rows, in lines that keep each call whole.
  std::string note;
  std::vector<std::string> noteLines;
  const std::string black = "fill=\"#000000\">";
  // Starts after the last rectangle, which puts it below the rows, and collects the text lines
  // that begin at x 12.
  for (std::size_t at = svg.find("<text x=\"12\" y=", svg.rfind("<rect")); at != std::string::npos;
       at = svg.find("<text x=\"12\" y=", at + 1)) {
    const std::size_t from = svg.find(black, at) + black.size();
    noteLines.push_back(svg.substr(from, svg.find("</text>", from) - from));
    // Joined with single spaces, so the sentence can be compared whole wherever its lines were
    // broken.
    note += (note.empty() ? "" : " ") + noteLines.back();
  }
  EXPECT_EQ(note,
            "The replay departed from its trace in tick 1 of 12, at line 62: recorded "
            "setPedAttribute(101, 54, 0), asked setPedAttribute(101, 54, 1). The chart ends with "
            "the tick it departed in.");
  for (const std::string& line : noteLines) {
    // A line broken inside a call's argument list would have an opening bracket without its
    // closing one.
    EXPECT_EQ(std::count(line.begin(), line.end(), '('), std::count(line.begin(), line.end(), ')'))
        << line;
  }
}

}  // namespace
}  // namespace twinholster::testing
