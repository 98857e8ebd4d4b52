// The run as a picture: one row per ped, ticks across, each cell coloured by the ped's state,
// built from the one reader's events as the run goes. Past a few hundred ticks a column stands
// for a span of ticks and shows each state it held in proportion to its ticks, so the picture's
// size is bounded by the peds met, never by the run's length.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "calls/departure.h"
#include "runner/plugin_events.h"
#include "runner/scenario.h"

namespace runner {

// A ped as the plugin's list holds it after a tick, or as the listing shows it when the list
// does not hold it.
enum class PedState : std::uint8_t {
  notListed,
  notTracked,
  searching,
  ready,
  armed,
  nothingValid,
  dropped,
};
inline constexpr std::size_t kPedStates = 7;

// Why a ped that is not tracked is not.
enum class Untracked : std::uint8_t {
  notListed,
  beyondListing,  // the world holds it, the listing had no room
  playersPed,
  passedOver,  // a screening question's answer, which its row names
  notVisited,  // listed and passed over by no question, yet not visited: a tick cut short
};

const char* stateName(PedState state);

// The ticks of a run in which a ped was in one state, or the player's ped.
struct TickSpan {
  std::int64_t from = 0;
  std::int64_t to = 0;
};

// The first runs of one state a column keeps, beyond the ticks it holds in each.
inline constexpr std::size_t kKeptRuns = 3;
// A column counts up to this many ticks of a state, and runs: exactly for any column of up to
// 65,535 ticks (a run of 19.6 million ticks), at least that many beyond.
using TickCount = std::uint16_t;
inline constexpr TickCount kMostCounted = UINT16_MAX;

// What one column shows of one ped: how many of its ticks the ped spent in each state, in which
// order the first few runs of one state came, its state at the column's last tick, and how often
// it was given weapons. Its size does not grow with the ticks a column stands for.
struct ChartCell {
  std::array<TickCount, kPedStates> ticksIn{};
  TickCount runs = 0;      // runs of one state in tick order, the first kKeptRuns kept:
  TickCount firstRun = 0;  // ... the first one's length, and each one's state
  std::array<PedState, kKeptRuns> runStates{};
  PedState state = PedState::notListed;
  Untracked why = Untracked::notListed;
  boundary::Native passedOverBy{};  // the screening question, when why is passedOver
  std::uint8_t given = 0;           // arming attempts that gave weapons, up to 255
  bool playersPed = false;          // the player's ped at a tick of the column
  bool unvisited = false;           // ... held, listed and not visited at the column's last tick

  std::uint32_t ticks() const;
  bool oneState() const { return runs <= 1; }
  bool counted() const;  // no count has reached kMostCounted
};

struct ChartRow {
  sim::Handle handle = 0;
  std::string name;  // the scenario's, if it names the ped
  PedState state = PedState::notListed;
  Untracked why = Untracked::notListed;
  boundary::Native passedOverBy{};
  bool watched = false;
  bool listedNow = false;     // named by the tick's listing
  bool beyondNow = false;     // held by the world, beyond the tick's listing
  bool unvisitedNow = false;  // held by the plugin and listed in the tick, yet not visited
  int givenThisTick = 0;
  // When it was the player's ped: the first and the last span of ticks, and how many spans.
  TickSpan firstAsPlayer;
  TickSpan lastAsPlayer;
  int timesPlayer = 0;
  std::vector<ChartCell> cells;  // one per column; filled as ticks end
};

// What happened to the run as a whole in one column: keys, empty listings, player switches,
// calls out of place.
struct ChartMarks {
  std::uint32_t keyMessages = 0;
  bool emptyListing = false;
  bool playerSwitched = false;
  sim::Handle player = 0;  // the player's ped after the switch
  bool scriptRestarted = false;
  bool departed = false;       // a replay: the plugin asked what the trace did not hold
  bool recordingEnds = false;  // a replay: its recording ends after this column
  std::uint32_t outOfPlace = 0;
};

struct Chart {
  std::string title;
  std::int64_t ticks = 0;      // the run's length
  std::int64_t span = 1;       // ticks per column
  int columns = 0;             // ceil(ticks / span)
  std::int64_t lastTick = 0;   // the last tick that ended
  std::vector<ChartRow> rows;  // the scenario's peds in order, then any other handle listed
  bool declaresPeds = false;   // the scenario names its peds (a replay's names none)
  std::unordered_map<sim::Handle, std::size_t> rowOf;
  std::vector<ChartMarks> marks;      // one per column
  std::optional<sim::Handle> player;  // the player's ped as last answered
  std::string recordingEnd;           // a replay's recording that ends early: where and why
  calls::Departure departure;         // a replay that departed from its trace
  std::int64_t ticksAsked = 0;        // ... the run's length before the departure ended it
};

Chart makeChart(const Scenario& scenario, std::int64_t ticks);
void chartEvent(Chart& chart, const PluginEvent& event);
// A replay that departed from its trace: the chart ends with the tick it departed in, marks it
// and says where under the rows.
void markDeparture(Chart& chart, const calls::Departure& departure);
// A replay whose recording ends early, after `lastTick` (0: before any): marked there, and said
// under the rows.
void markRecordingEnd(Chart& chart, std::int64_t lastTick, std::string_view what);
// A whole, self-contained SVG document; columns of ticks never played repeat the last state.
std::string svgChart(const Chart& chart);

}  // namespace runner
