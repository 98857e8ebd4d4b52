// The runner's output files: checked before a run, so that a path that cannot take the chart
// is refused before anything is played, and written whole after it, with the system's reason
// when that fails.
#pragma once

#include <string>
#include <vector>

namespace runner {

// Another file of the run, which an output may not be: its path, and what a message says an
// output naming it is, as "the scenario file itself".
struct RunFile {
  std::string path;
  std::string is;
};

// False, with the reason, when the file is anything but a regular file (a FIFO, a device, a
// directory), cannot be created or written, or is one of the run's other files, spelled alike
// or not. Leaves no file behind that was not there, and never opens a FIFO for writing.
bool checkOutputFile(const std::string& file, const std::vector<RunFile>& others,
                     std::string& error);
// A write that fails removes what it wrote: a chart cut short is no chart.
bool writeOutputFile(const std::string& file, const std::string& content, std::string& error);

}  // namespace runner
