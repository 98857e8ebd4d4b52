// The Linux runner's way to play twinholster.asi: the Windows player under Wine, the calls
// streamed back as they happen.
#pragma once

#include <string>
#include <vector>

#include "runner/play.h"

namespace runner {

// What the Windows player is to play, and what it reads on its standard input: the text of a
// scenario, or a trace file, streamed to it as it plays.
struct WineRun {
  bool replay = false;
  std::string scenarioText;
  std::string traceFile;
  bool record = false;  // play twinholster-trace.asi, which leaves a trace in the Windows build
};

// The folder of the Windows build played under Wine, where the recording build leaves its traces.
std::string windowsBuildFolder();

// Makes the Wine prefix ready to play in, once, with the boot command, when it is not: runs that
// start at once in a new prefix take turns, and none plays while another is still setting it
// up. False, with why, when it cannot be made ready.
bool prepareWinePrefix(const std::string& prefix, const std::vector<std::string>& boot,
                       const std::vector<std::string>& env, std::string& error);

// Plays the run for `ticks` ticks; every call reaches onCall as the player sends it.
PlayOutcome playUnderWine(const WineRun& run, std::int64_t ticks, const sim::CallConsumer& onCall);

}  // namespace runner
