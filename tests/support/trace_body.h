// What the tests read of files and traces: a file's bytes, the calls of a trace as its lines, and
// a run's calls as the same lines, so that a trace and a log are compared line for line.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "calls/call.h"

namespace twinholster::testing {

std::string contentOf(const std::filesystem::path& file);
// The complete lines of a trace after its header, its closing line left out: its calls.
std::vector<std::string> bodyOf(const std::string& traceText);
// The closing line of a trace, or empty when it has none.
std::string closingOf(const std::string& traceText);
// A run's calls, each as the line --log prints for it.
std::vector<std::string> linesOf(const std::vector<calls::KeptCall>& log);
// The first n of them.
std::vector<std::string> firstLines(const std::vector<std::string>& lines, std::size_t n);

}  // namespace twinholster::testing
