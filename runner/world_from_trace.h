// A world made from a trace: the peds, the registry, the player and the host's answers that a
// recorded game shows, tick by tick, as a scenario (runner/scenario.h) in which a changed plugin
// can be played on where a replay would stop at its first new question. Where the trace cannot
// tell (a ped before it was first asked, a weapon never named), the world takes the defaults of
// docs/scenario-format.md and writes them out. A world is checked to give every answer of the
// trace before it is handed out: a trace no world gives is refused at its line.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "runner/scenario.h"
#include "trace/trace_reader.h"

namespace runner {

struct MadeWorld {
  Scenario world;
  trace::Header header;
  trace::TraceEnding ending;
  // What a person should know of the world besides the file: that it holds only the trace's
  // complete ticks, that keys after its last tick are left out, ...
  std::vector<std::string> notes;
};

// Why no world came of a trace: it is malformed, or it shows what no world does.
struct NoWorld {
  bool malformed = false;  // the trace reader's refusal
  trace::TraceProblem problem;
};

// Told how far the reading has come, in bytes of the trace, now and then.
using Progress = std::function<void(std::uint64_t bytesRead)>;

// Reads the trace once and makes its world; false with why not. The world is not yet checked.
bool makeWorld(std::istream& trace, const std::string& title, MadeWorld& made, NoWorld& why,
               const Progress& progress = {});

// Files each registered weapon under the one group every ped that carries it carries it under,
// and the peds' copies under the registry's. A weapon carried under two groups keeps them on the
// peds; so does one no entry registers.
void fileUnderGroups(Scenario& world);

// Plays the trace's calls, as the plugin that recorded it asked them, against the world staged in
// the simulator: true when the world answers every call as the trace has it, up to the end of
// its last complete tick; otherwise false with the line and what differs. Uses (and resets) the
// simulator.
bool worldAnswersTrace(std::istream& trace, const Scenario& world, NoWorld& why,
                       const Progress& progress = {});

// A trace's world, ready to write: made, filed under groups where the trace allows (and where
// that changes an answer, each ped's copy under its own group), written, read back as a scenario
// and checked against the trace, which `open` opens afresh for each pass over it.
struct WorldFile {
  std::string text;  // the file
  Scenario world;    // as the file reads back
};
using TraceOpener = std::function<std::unique_ptr<std::istream>()>;
bool worldFile(const TraceOpener& open, const std::string& title, MadeWorld& made, WorldFile& file,
               NoWorld& why, const Progress& reading = {}, const Progress& checking = {});

}  // namespace runner
