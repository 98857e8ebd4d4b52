// The timeline's words, the summary's arithmetic and the chart's shape, for events the bundled
// town never produces: each thing is said once, figures count ticks never played, and the
// chart stays well-formed and bounded whatever the peds are called and however long the run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <functional>

#include "calls/call_line.h"
#include "runner/svg_chart.h"
#include "runner/timeline.h"
#include "sim/game_hash.h"

namespace twinholster::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;

runner::Scenario onePed(std::string name = "ped") {
  runner::Scenario scenario;
  runner::DeclaredPed ped;
  ped.handle = 7;
  ped.name = std::move(name);
  scenario.peds.push_back(ped);
  return scenario;
}

std::vector<std::string> linesOf(const std::vector<runner::PluginEvent>& events,
                                 const runner::Scenario& scenario = onePed("")) {
  std::vector<std::string> lines;
  runner::Timeline timeline =
      runner::makeTimeline(scenario, [&lines](const runner::TimelineLine& line) {
        lines.push_back(std::to_string(line.tick) + " " + line.subject + ": " + line.what);
      });
  for (const runner::PluginEvent& event : events) runner::timelineEvent(timeline, event);
  runner::finishTimeline(timeline);
  return lines;
}

runner::KeyMessage key(std::int64_t tick, std::uint32_t code, bool up, int hostCalls = 0) {
  runner::KeyMessage message;
  message.tick = tick;
  message.words = {code, 1, 0, 0, 0, up ? 1u : 0u, up ? 1u : 0u};
  message.hostCalls = hostCalls;
  return message;
}

// One ped's tick, with what the plugin asked made true by `change`.
runner::PedTick pedTick(std::int64_t tick, sim::Handle handle,
                        const std::function<void(runner::PedTick&)>& change = {}) {
  runner::PedTick ped;
  ped.tick = tick;
  ped.ped = handle;
  ped.listed = 1;
  ped.tracked = true;
  if (change) change(ped);
  return ped;
}

runner::WeaponNamed named(std::uint32_t hash, std::string name) {
  return runner::WeaponNamed{hash, std::move(name)};
}

constexpr boundary::Native kGive = boundary::Native::giveWeaponToPed;
constexpr boundary::Native kAttribute = boundary::Native::setPedAttribute;

struct WordsCase {
  const char* what;
  std::vector<runner::PluginEvent> events;
  std::vector<std::string> lines;
};

TEST(TimelineTest, SaysWhatEachEventShows) {
  calls::Call stray;
  stray.kind = calls::CallKind::setPedAttribute;
  stray.from = calls::Context::keyboard;
  stray.setWords(std::vector<std::uint64_t>{7, 116, 1});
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
                  p.looked = 4;
                  p.components = 4;
                  p.beltAt = 3;
                  p.belt = belt;
                }),
        pedTick(1, 8,
                [](runner::PedTick& p) {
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
                  p.slotAsked = true;
                  p.carried = 0xA;
                  p.validAsked = true;
                  p.invalid = {0xB, 0xA};
                }),
        pedTick(3, 7,
                [](runner::PedTick& p) {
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
                  p.slotAsked = true;
                  p.validAsked = true;
                  p.invalid = {0x1, 0x2};
                })},
       {"1 ped 7: nothing valid to give: it carries no weapon"}},
      {"armed, lost and armed again, as it happened",
       {named(0xA, "WEAPON_A"),
        pedTick(1, 7,
                [](runner::PedTick& p) {
                  p.given = {{0xA, 2, kGive}, {0xA, 3, kGive}};
                  p.attributes = {{116, 1, kAttribute}};
                  p.invalid = {0xB};
                  p.fromFallbackSlot = true;
                }),
        pedTick(2, 7,
                [](runner::PedTick& p) {
                  p.checkAsked = true;
                  p.checked = 0xA;
                  p.lost = true;
                  p.armedBefore = true;
                }),
        pedTick(3, 7,
                [](runner::PedTick& p) {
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
                  p.attributes = {{200, 1, kAttribute}, {116, 5, kAttribute}, {54, 0, kAttribute}};
                }),
        pedTick(2, 7,
                [](runner::PedTick& p) {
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
                  p.tracked = false;
                  p.passedOver = boundary::Native::isEntityDead;
                  p.ended = boundary::Native::isEntityDead;
                  p.dropped = true;
                }),
        pedTick(5, 8,
                [](runner::PedTick& p) {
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
  for (const WordsCase& c : cases) {
    EXPECT_THAT(linesOf(c.events), ElementsAreArray(c.lines)) << c.what;
  }
}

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
  const runner::TimelineLayout layout = runner::layoutFor(scenario, 12);
  EXPECT_EQ(runner::formatLine(layout, {3, "ped 7", "tracked"}), "tick  3  ped 7   tracked\n");
  EXPECT_EQ(runner::formatLine(layout, {3, "ped -2147483648", "tracked"}),
            "tick  3  ped -2147483648  tracked\n");
  EXPECT_EQ(runner::formatLine(layout, {runner::kWhileUnloading, "plugin", "x"}),
            "unload   plugin  x\n");
}

TEST(SummaryTest, CountsPedsTheListingNeverHadRoomFor) {
  runner::Summary summary = runner::makeSummary(2);
  runner::PedTick listed = pedTick(2, 5, [](runner::PedTick& p) { p.firstListed = true; });
  for (const runner::PluginEvent& event :
       std::vector<runner::PluginEvent>{runner::Unlisted{5, false}, runner::Unlisted{6, false},
                                        listed, runner::Unlisted{7, true}}) {
    runner::summaryEvent(summary, event);
  }
  summary.eventsNotPlayed = 1;
  EXPECT_THAT(runner::formatSummary(summary),
              HasSubstr("never listed: 1 ped, for whom the listing had no room\n"
                        "not played: 1 scenario event after tick 2\n"));
}

TEST(SummaryTest, CountsNativesPerTickWithAnEvenMedianAndTicksNeverPlayed) {
  runner::Summary summary = runner::makeSummary(6);
  const std::uint64_t natives[] = {3, 1, 10, 2};
  for (std::int64_t tick = 1; tick <= 4; ++tick) {
    runner::summaryEvent(summary, runner::TickEnded{tick, natives[tick - 1]});
  }
  // Ticks 5 and 6 were never played: none, one, two, three, ten, and none again.
  const runner::NativesPerTick figures = runner::nativesPerTick(summary);
  EXPECT_EQ(figures.least, 0u);
  EXPECT_EQ(figures.most, 10u);
  EXPECT_DOUBLE_EQ(figures.median, 1.5);
  EXPECT_THAT(runner::formatSummary(summary),
              HasSubstr("native calls per tick: least 0, median 1.5, most 10"));
  EXPECT_THAT(runner::formatSummary(summary), Not(HasSubstr("out of place")));
}

// The number that follows the first `marker` from `from` on.
int numberAfter(const std::string& text, const std::string& marker, std::size_t from) {
  const std::size_t at = text.find(marker, from);
  return at == std::string::npos ? -1 : std::stoi(text.substr(at + marker.size()));
}

runner::Chart chartOf(const runner::Scenario& scenario, std::int64_t ticks,
                      const std::vector<runner::PluginEvent>& events) {
  runner::Chart chart = runner::makeChart(scenario, ticks);
  for (const runner::PluginEvent& event : events) runner::chartEvent(chart, event);
  return chart;
}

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
  const std::size_t fill = svg.rfind("fill=\"", mark);
  const std::string colour = svg.substr(fill, svg.find('"', fill + 6) + 1 - fill);
  std::size_t uses = 0;
  for (std::size_t at = svg.find(colour); at != std::string::npos; at = svg.find(colour, at + 1)) {
    ++uses;
  }
  EXPECT_EQ(uses, 2u) << colour;
}

TEST(SvgChartTest, SaysWhyAPedIsNotTrackedAndGivesNothingValidItsOwnState) {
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
  constexpr std::int64_t kTicks = 100000;
  std::vector<runner::PluginEvent> events = {
      pedTick(1, 7, [](runner::PedTick& p) { p.firstTracked = true; })};
  for (std::int64_t tick = 1; tick <= kTicks; ++tick) {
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
  const std::size_t cut = svg.find(label);
  ASSERT_NE(cut, std::string::npos);
  const std::string shown = svg.substr(cut, svg.find("</text>", cut) - cut);
  EXPECT_TRUE(shown.ends_with("\u2026")) << shown;
  EXPECT_LT(shown.size(), label.size() + name.size() - 20) << shown;
  // Tick labels stand far enough apart never to run together; the first axis's line is the one
  // that holds the label of tick 1.
  const std::size_t first = svg.find("\" text-anchor=\"middle\" fill=\"#374151\">1</text>");
  ASSERT_NE(first, std::string::npos);
  const std::size_t y = svg.rfind(" y=\"", first);
  const std::string axis = svg.substr(y, first - y) + "\" text-anchor=\"middle\"";
  std::vector<int> labels;
  for (std::size_t at = svg.find(axis); at != std::string::npos; at = svg.find(axis, at + 1)) {
    const std::size_t x = svg.rfind("x=\"", at);
    labels.push_back(std::stoi(svg.substr(x + 3, at - x - 3)));
  }
  ASSERT_GT(labels.size(), 2u);
  for (std::size_t i = 1; i < labels.size(); ++i) {
    EXPECT_GE(labels[i] - labels[i - 1], 6 * 7 + 6) << i;
  }
}

}  // namespace
}  // namespace twinholster::testing
