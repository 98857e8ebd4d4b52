// What the plugin did, read back from the host's call log alone: tick by tick and ped by ped,
// in words, with each ped's state after every tick and a closing summary. The scenario only
// lends names (peds, clothing components, weapons) to what the log shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runner/scenario.h"
#include "sim/call_log.h"

namespace runner {

// A ped as the plugin's list holds it after a tick.
enum class PedState : std::uint8_t { notTracked, searching, ready, armed, dropped };

inline constexpr int kWhileLoading = 0;     // tick of the lines written before the first tick
inline constexpr int kWhileUnloading = -1;  // ... and after the last

struct TimelineLine {
  int tick = 0;
  std::string subject;  // "ped 101", "key 72", "listing", "plugin"
  std::string what;
};

struct PedRow {
  sim::Handle handle = 0;
  std::string name;
  std::vector<PedState> states;  // after ticks 1, 2, ...
  std::vector<bool> given;       // weapons given during that tick
};

struct Summary {
  int ticks = 0;
  int pedsSeen = 0;  // listed at least once
  int pedsTracked = 0;
  int pedsArmed = 0;    // given weapons at least once
  int pedsRearmed = 0;  // given weapons more than once
  int pedsDropped = 0;
  int leastNatives = 0;  // native calls in one tick
  double medianNatives = 0;
  int mostNatives = 0;
};

struct Timeline {
  std::string title;
  int ticks = 0;
  std::vector<TimelineLine> lines;
  std::vector<PedRow> rows;  // the scenario's peds in order, then any other handle listed
  Summary summary;
};

Timeline readTimeline(const std::vector<sim::LoggedCall>& log, const Scenario& scenario, int ticks);

// "tick  3  ped 104  armed ...", one line each, columns aligned.
std::string formatTimeline(const Timeline& timeline);
std::string formatSummary(const Summary& summary);

const char* stateName(PedState state);

}  // namespace runner
