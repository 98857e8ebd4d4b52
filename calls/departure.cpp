/*
 * Turns the record of where a replay left its trace into one sentence, quoting calls in the form
 * describeCall gives them. Each place reads only the fields that hold for it, so the recorded call
 * is quoted for a differing call alone.
 */
#include "calls/departure.h"

#include "calls/call_line.h"

namespace calls {

std::string describeDeparture(const Departure& d, Subject subject) {
  const std::string tick = "(tick " + std::to_string(d.tick) + ")";
  switch (d.where) {
    case Departure::Where::none:
      return {};
    case Departure::Where::differs:
      // The subject changes only this sentence; the two below name the plugin either way.
      return std::string(subject == Subject::named ? "the plugin " : "") +
             "departs from the trace at line " + std::to_string(d.line) + " " + tick +
             ": recorded " + describeCall(d.recorded.call) + ", asked " +
             describeCall(d.asked.call);
    case Departure::Where::pastTicks:
      // The game unloaded the plugin there: what the plugin asks is past the trace's last tick.
      return "the trace's ticks end at line " + std::to_string(d.line) +
             ", before the plugin's unload, while the plugin asks " + describeCall(d.asked.call) +
             " " + tick;
    case Departure::Where::pastEnd:
      return "the trace ends at line " + std::to_string(d.line) + " while the plugin asks " +
             describeCall(d.asked.call) + " " + tick;
  }
  return {};
}

}  // namespace calls
