// What the plugin did, in words, made from the one reader's events as the run goes: a line for
// each thing worth saying, tick by tick and ped by ped, and a closing summary. The scenario only
// lends names (peds, clothing components, weapons) to what the events show. Memory is bounded by
// the peds and weapons met, not by the length of the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "calls/departure.h"
#include "runner/plugin_events.h"
#include "runner/scenario.h"

namespace runner {

inline constexpr std::int64_t kWhileLoading = 0;     // tick of the lines written while loading
inline constexpr std::int64_t kWhileUnloading = -1;  // ... and while unloading

struct TimelineLine {
  std::int64_t tick = 0;
  std::string subject;  // "ped 101", "key 72", "listing", "plugin"
  std::string what;
};

using LineSink = std::function<void(const TimelineLine&)>;

// What the timeline remembers of one ped, so that it says a thing once, not every tick.
struct PedNotes {
  bool named = false;       // its scenario name has been said
  bool tracked = false;     // the plugin visits it as one of its own
  std::string passedOver;   // the last reason it was left alone
  std::string searchNote;   // the last thing said about its clothing
  std::string nothingNote;  // the last "nothing valid" said
};

struct Timeline {
  LineSink sink;
  std::unordered_map<sim::Handle, const DeclaredPed*> declared;  // the scenario's peds
  const Scenario* scenario = nullptr;                            // whose components' names it says
  // The peds the scenario brings back under a handle, from the tick each appears.
  std::unordered_map<sim::Handle, std::vector<std::pair<int, const DeclaredPed*>>> comebacks;
  std::unordered_map<sim::Handle, PedNotes> peds;
  std::unordered_map<std::uint32_t, std::string> weaponNames;  // the scenario's, then the events'
  bool saidFull = false;              // that the listing could not hold every ped
  std::optional<KeyMessage> pressed;  // a key gone down, said once it is known whether it came up
};

// The scenario must outlive the timeline.
Timeline makeTimeline(const Scenario& scenario, LineSink sink);
void timelineEvent(Timeline& timeline, const PluginEvent& event);
void finishTimeline(Timeline& timeline);
// A replay's departure from its trace, said by the plugin at the tick it departed.
void sayDeparture(Timeline& timeline, const calls::Departure& departure);
// Where a replay's recording ends and why, said of the trace at the tick it ends in.
void sayRecordingEnd(Timeline& timeline, std::int64_t tick, std::string_view what);

// The run in figures, counted from the same events.
struct Summary {
  std::int64_t ticks = 0;      // the run's length
  std::int64_t ticksRead = 0;  // ticks that ended
  std::uint64_t pedsSeen = 0;  // handles listed at least once
  std::unordered_set<sim::Handle> tracked;
  std::unordered_set<sim::Handle> dropped;
  std::unordered_map<sim::Handle, int> armings;
  std::map<std::uint64_t, std::int64_t> ticksWithNatives;  // natives in one tick: how many ticks
  std::uint64_t outOfPlace = 0;                            // calls that break the host's rules
  int restarts = 0;                                        // fresh starts of the script
  std::unordered_set<sim::Handle> neverListed;  // held by the world, no room in the listing
  int eventsNotPlayed = 0;                      // scenario events past the run's last tick
  std::optional<TickEnded> lastEnded;           // the last tick counted: a departure takes it back
  calls::Departure departure;                   // a replay's: where it departed from its trace
};

Summary makeSummary(std::int64_t ticks);
void summaryEvent(Summary& summary, const PluginEvent& event);

struct NativesPerTick {
  std::uint64_t least = 0;
  double median = 0;
  std::uint64_t most = 0;
};
// Over every tick of the run's length; a tick that was never played made none.
NativesPerTick nativesPerTick(const Summary& summary);
int pedsArmed(const Summary& summary, int atLeast = 1);

// How the lines of a run line up: the widest tick number and subject it will show.
struct TimelineLayout {
  int tickWidth = 1;
  std::size_t subjectWidth = 0;
};
TimelineLayout layoutFor(const Scenario& scenario, std::int64_t ticks);
// "tick  3  ped 104  armed ...", columns aligned as the layout says; a longer subject than it
// foresaw only pushes its own line out.
std::string formatLine(const TimelineLayout& layout, const TimelineLine& line);
std::string formatSummary(const Summary& summary);

}  // namespace runner
