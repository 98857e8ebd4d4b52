// The Linux runner's way to play twinholster.asi: the Windows player under Wine, the calls
// streamed back as they happen.
#pragma once

#include <string>

#include "runner/play.h"

namespace runner {

// Plays the scenario (its file's text) for `ticks` ticks; every call reaches onCall as the
// player sends it.
PlayOutcome playUnderWine(const std::string& scenarioText, int ticks,
                          const sim::CallConsumer& onCall);

}  // namespace runner
