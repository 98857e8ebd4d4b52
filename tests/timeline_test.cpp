// The timeline's words, the summary's arithmetic and the chart's shape, for events the bundled
// town never produces: each thing is said once, figures count ticks never played, and the
// chart stays well-formed and bounded whatever the peds are called and however long the run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

runner::KeyMessage key(int tick, std::uint32_t code, bool up, int hostCalls = 0) {
  runner::KeyMessage message;
  message.tick = tick;
  message.words = {code, 1, 0, 0, 0, up ? 1u : 0u, up ? 1u : 0u};
  message.hostCalls = hostCalls;
  return message;
}

struct WordsCase {
  const char* what;
  std::vector<runner::PluginEvent> events;
  std::vector<std::string> lines;
};

TEST(TimelineTest, SaysWhatEachEventShows) {
  sim::LoggedCall stray;
  stray.call = sim::Call::setPedAttribute;
  stray.setWords(std::vector<std::uint64_t>{7, 116, 1});
  const WordsCase cases[] = {
      {"another module",
       {runner::Registration{0, runner::Registration::What::script, true, sim::Identity::other,
                             0x1234}},
       {"0 plugin: registered its script with module 0x1234"}},
      {"a handler it never registered",
       {runner::Registration{12, runner::Registration::What::handler, false, sim::Identity::other,
                             0}},
       {"-1 plugin: unregistered a keyboard handler it had not registered"}},
      {"a press",
       {key(2, 72, false), key(2, 72, true)},
       {"2 key 72: pressed and released (the plugin made no host call)"}},
      {"a press the handler answered with calls",
       {key(2, 72, false, 2), key(2, 72, true)},
       {"2 key 72: pressed (the plugin made 2 host calls)",
        "2 key 72: released (the plugin made no host call)"}},
      {"two keys down",
       {key(2, 72, false), key(2, 73, false)},
       {"2 key 72: pressed (the plugin made no host call)",
        "2 key 73: pressed (the plugin made no host call)"}},
      {"an empty listing",
       {runner::TickStarted{4, -3, 0, 0}},
       {"4 listing: empty: the world lists no ped"}},
      {"a call out of place",
       {runner::Unplaced{3, stray}},
       {"3 plugin: unexpected call setPedAttribute(7,116,1)"}},
      {"a call left out",
       {runner::Missing{3, 7, sim::Call::doesEntityExist}},
       {"3 ped 7: left out its doesEntityExist call"}},
      {"a belt the scenario does not name",
       {runner::BeltSearch{1, 7, runner::BeltSearch::Outcome::found, 4, 3,
                           sim::gameHash("belt_mr1_002_holster")},
        runner::BeltSearch{1, 8, runner::BeltSearch::Outcome::found, 1, 0, 0x1234}},
       {"1 ped 7: wears belt_mr1_002_holster (component 3)",
        "1 ped 8: wears an unknown component (component 0)"}},
      {"said once until it changes",
       {runner::BeltSearch{1, 7, runner::BeltSearch::Outcome::notReady, 0, 0, 0},
        runner::BeltSearch{2, 7, runner::BeltSearch::Outcome::notReady, 0, 0, 0},
        runner::BeltSearch{3, 7, runner::BeltSearch::Outcome::noComponents, -1, 0, 0},
        runner::BeltSearch{4, 7, runner::BeltSearch::Outcome::noBelt, 2, 0, 0},
        runner::BeltSearch{5, 7, runner::BeltSearch::Outcome::noBelt, 2, 0, 0}},
       {"1 ped 7: searching: its components are not ready yet",
        "3 ped 7: searching: it wears no components",
        "4 ped 7: searching: no holster belt among its 2 components"}},
      {"no name at all",
       {runner::NothingValid{1, 7, 0, true, "", "_DUALWIELD"},
        runner::NothingValid{3, 7, 0, true, "", "_DUALWIELD"}},
       {"1 ped 7: nothing valid to give: it carries no weapon; it tries again every other tick"}},
      {"passed over once per reason",
       {runner::Listed{1, 7, runner::Listed::As::notHuman},
        runner::Listed{2, 7, runner::Listed::As::notHuman},
        runner::Listed{3, 7, runner::Listed::As::dead}},
       {"1 ped 7: ignored: not human", "3 ped 7: ignored: dead"}},
  };
  for (const WordsCase& c : cases) {
    EXPECT_THAT(linesOf(c.events), ElementsAreArray(c.lines)) << c.what;
  }
}

TEST(TimelineTest, APedsFirstLineSaysItsScenarioName) {
  EXPECT_THAT(linesOf({runner::Listed{1, 7, runner::Listed::As::notHuman},
                       runner::Listed{2, 7, runner::Listed::As::startedWatching},
                       runner::Listed{2, 8, runner::Listed::As::startedWatching}},
                      onePed("the sheriff's horse")),
              ElementsAre("1 ped 7: ignored: not human  (the sheriff's horse)", "2 ped 7: tracked",
                          "2 ped 8: tracked"));
}

TEST(TimelineTest, SaysOnceThatThePlayerHasNoPedAndThatTheListingIsFull) {
  EXPECT_THAT(linesOf({runner::PlayerPed{1, 0, true}, runner::TickStarted{1, 1024, 1024, 1024, 976},
                       runner::TickStarted{2, 1024, 1024, 1024, 976},
                       runner::PlayerPed{3, 5, false}, runner::PlayerPed{4, 0, false}}),
              ElementsAre("1 player: none: no ped is the player's",
                          "1 listing: full: 976 more peds than the 1024 it holds are not listed",
                          "3 ped 5: is now the player's ped", "4 player: none any more"));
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
  for (const runner::PluginEvent& event : std::vector<runner::PluginEvent>{
           runner::Unlisted{1, 5, false}, runner::Unlisted{1, 6, false},
           runner::Listed{2, 5, runner::Listed::As::startedWatching, true},
           runner::Unlisted{2, 7, true}}) {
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
  for (int tick = 1; tick <= 4; ++tick) {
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

runner::Chart chartOf(const runner::Scenario& scenario, int ticks,
                      const std::vector<runner::PluginEvent>& events) {
  runner::Chart chart = runner::makeChart(scenario, ticks);
  for (const runner::PluginEvent& event : events) runner::chartEvent(chart, event);
  return chart;
}

TEST(SvgChartTest, NamesAreEscapedAndEachRunOfOneStateIsOneBox) {
  const runner::Chart chart =
      chartOf(onePed("Bill & Ted <\"x\">"), 4,
              {runner::Listed{1, 7, runner::Listed::As::startedWatching},
               runner::BeltSearch{1, 7, runner::BeltSearch::Outcome::notReady, 0, 0, 0},
               runner::TickEnded{1, 6}, runner::Dropped{2, 7, runner::Dropped::Why::dead},
               runner::TickEnded{2, 3}});
  const std::string svg = runner::svgChart(chart);
  EXPECT_THAT(svg, HasSubstr("ped 7  Bill &amp; Ted &lt;&quot;x&quot;&gt;"));
  EXPECT_THAT(svg, Not(HasSubstr("<\"x\">")));
  // Searching at tick 1, dropped from tick 2 on, the run's end included: two boxes.
  EXPECT_THAT(svg, HasSubstr(", tick 1: searching</title>"));
  EXPECT_THAT(svg, HasSubstr(", ticks 2-4: dropped</title>"));
  EXPECT_EQ(svg.rfind("</svg>\n"), svg.size() - 7);
}

TEST(SvgChartTest, SaysWhyAPedIsNotTrackedAndGivesNothingValidItsOwnState) {
  runner::Scenario scenario = onePed();
  runner::DeclaredPed horse;
  horse.handle = 8;
  scenario.peds.push_back(horse);
  const runner::Chart chart = chartOf(
      scenario, 2,
      {runner::Listed{1, 8, runner::Listed::As::notHuman},
       runner::NothingValid{1, 7, 0, false, "WEAPON_KIT_CAMERA", "x"}, runner::TickEnded{1, 1}});
  const std::string svg = runner::svgChart(chart);
  EXPECT_THAT(svg, HasSubstr("ticks 1-2: not tracked (not human)"));
  EXPECT_THAT(svg, HasSubstr("ticks 1-2: nothing valid"));
}

TEST(SvgChartTest, ALongRunIsDrawnInSpansWithinABoundedWidth) {
  constexpr int kTicks = 100000;
  std::vector<runner::PluginEvent> events = {
      runner::Listed{1, 7, runner::Listed::As::startedWatching}};
  for (int tick = 1; tick <= kTicks; ++tick) {
    if (tick == 5000) {
      events.push_back(runner::WeaponsGiven{});
      std::get<runner::WeaponsGiven>(events.back()).tick = tick;
      std::get<runner::WeaponsGiven>(events.back()).ped = 7;
    }
    events.push_back(runner::TickEnded{tick, 1});
  }
  const runner::Chart chart =
      chartOf(onePed("a name far too long to fit the label column"), kTicks, events);
  EXPECT_LE(chart.columns, 300);
  const std::string svg = runner::svgChart(chart);
  EXPECT_LE(numberAfter(svg, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"", 0), 1600);
  EXPECT_THAT(svg, HasSubstr("ticks (334 a column)"));
  // The column holding tick 5000 tells what happened in its span.
  EXPECT_THAT(svg, HasSubstr("ticks 4677-5010: armed; before that searching; weapons given"));
  // The label is cut short, its full text kept for the tooltip.
  EXPECT_THAT(svg, HasSubstr("<title>ped 7  a name far too long to fit the label column</title>"
                             "ped 7  a name far too long to\u2026</text>"));
  // Tick labels stand far enough apart never to run together.
  std::vector<int> labels;
  const std::string label = "\" y=\"56\" text-anchor=\"middle\"";
  for (std::size_t at = svg.find(label); at != std::string::npos; at = svg.find(label, at + 1)) {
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
