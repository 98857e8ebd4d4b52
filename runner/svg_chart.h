// The run as a picture: one row per ped, ticks across, each cell coloured by the ped's state,
// built from the one reader's events as the run goes. Past a few hundred ticks a column stands
// for a span of ticks, so the picture's size is bounded by the peds met, never by the run's
// length.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "runner/plugin_events.h"
#include "runner/scenario.h"

namespace runner {

// A ped as the plugin's list holds it after a tick.
enum class PedState : std::uint8_t { notTracked, searching, ready, armed, nothingValid, dropped };
inline constexpr std::size_t kPedStates = 6;

// Why a ped that is not tracked is not.
enum class Untracked : std::uint8_t {
  notListed,
  beyondListing,  // the world holds it, the listing had no room
  playersPed,
  passedOver,  // a screening question's answer, which its row names
};

const char* stateName(PedState state);

// What one column shows of one ped: its state at the column's last tick, every state it was in
// during the column, and how often it was given weapons.
struct ChartCell {
  PedState state = PedState::notTracked;
  Untracked why = Untracked::notListed;
  boundary::Native passedOverBy{};  // the screening question, when why is passedOver
  std::uint8_t seen = 0;            // bit per PedState
  std::uint8_t given = 0;           // arming attempts that gave weapons, up to 255
};

struct ChartRow {
  sim::Handle handle = 0;
  std::string name;  // the scenario's, if it names the ped
  PedState state = PedState::notTracked;
  Untracked why = Untracked::notListed;
  boundary::Native passedOverBy{};
  bool watched = false;
  int givenThisTick = 0;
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
  std::vector<ChartMarks> marks;  // one per column
  std::string recordingEnd;       // a replay's recording that ends early: where and why
};

Chart makeChart(const Scenario& scenario, std::int64_t ticks);
void chartEvent(Chart& chart, const PluginEvent& event);
// A replay that departed from its trace at that tick.
void markDeparture(Chart& chart, std::int64_t tick);
// A replay whose recording ends early, after `lastTick` (0: before any): marked there, and said
// under the rows.
void markRecordingEnd(Chart& chart, std::int64_t lastTick, std::string_view what);
// A whole, self-contained SVG document; columns of ticks never played repeat the last state.
std::string svgChart(const Chart& chart);

}  // namespace runner
