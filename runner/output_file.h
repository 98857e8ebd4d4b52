// The runner's output files: checked before a run, so that a path that cannot take the chart
// is refused before anything is played, and written whole after it, with the system's reason
// when that fails.
#pragma once

#include <string>

namespace runner {

// False, with the reason, when the file is anything but a regular file (a FIFO, a device, a
// directory), cannot be created or written, or is the scenario itself. Leaves no file behind
// that was not there, and never opens a FIFO for writing.
bool checkOutputFile(const std::string& file, const std::string& scenarioFile, std::string& error);
bool writeOutputFile(const std::string& file, const std::string& content, std::string& error);

}  // namespace runner
