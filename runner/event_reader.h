// The one reader of the calls: it takes them in the order the host saw them and says, tick by
// tick, what the plugin asked about each ped and what it did to it, in typed events. It knows
// the host's rules and what each native means to a tick, which it reads from the native's row
// (boundary/natives.def), never the plugin's passes, so a plugin changed on purpose reads as what
// it does. Memory is bounded by the world it watches (peds, weapon names), not by the length of
// the run.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "calls/call.h"
#include "runner/plugin_events.h"

namespace runner {

using EventSink = std::function<void(const PluginEvent&)>;

struct EventReader {
  EventSink sink;
  // What is known across ticks.
  struct Known {
    bool everListed = false;
    bool tracked = false;  // visited at its last tick as one of the plugin's own
    bool armed = false;    // given weapons at some tick
    std::int64_t seenAt = 0;
  };
  std::unordered_map<sim::Handle, Known> known;
  std::unordered_map<std::uint32_t, std::string> weaponNames;
  std::optional<sim::Handle> player;
  bool started = false;  // the host has called the script before
  // The tick being read.
  bool inTick = false;
  std::int64_t tick = 0;
  std::uint64_t natives = 0;
  std::vector<PedTick> peds;  // in the order first named
  std::unordered_map<sim::Handle, std::size_t> pedAt;
  std::optional<PlayerPed> playerChanged;
  std::optional<sim::Handle> subject;  // the ped asked about last
  // What the call before asked, to see one asked again at once.
  calls::Call last;
  std::string lastText;
  int run = 0;  // the calls in a row that asked what it asked
  // A keyboard message waits until the calls its handler made, if any, have been seen.
  std::optional<KeyMessage> pendingKey;
};

EventReader makeEventReader(EventSink sink);
// Reads one call; the events it settles go to the sink before this returns.
void readCall(EventReader& reader, const calls::Call& call);
// The stream has ended: settles what waited for a later call, and ends a tick left open.
void finishReading(EventReader& reader);

}  // namespace runner
