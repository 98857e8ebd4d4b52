// Where a run is played. The Linux runner plays twinholster.asi by handing the run to the
// Windows build of the runner under Wine; the Windows build plays it itself.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "runner/options.h"

namespace runner {

// Readies standard output and error so that both runners write the same bytes: the Windows
// one writes through Wine to a Linux terminal, file or pipe.
void prepareOutput();

// The exit status of the run played elsewhere, or nothing when this runner plays it itself.
// args are the runner's own arguments; scenario is the file it resolved.
std::optional<int> relayUnlessNative(const Options& options, const std::vector<std::string>& args,
                                     const std::string& scenario);

}  // namespace runner
