/*
 * Turns files, trace texts and call logs into strings and lists of lines that tests can compare
 * directly. A trace loses its header and closing line on the way, so that what is left corresponds
 * to a log formatted call by call.
 */
#include "tests/support/trace_body.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include "calls/call_line.h"

namespace twinholster::testing {

std::string contentOf(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> bodyOf(const std::string& traceText) {
  std::vector<std::string> lines;
  // Complete lines only, as the reader reads them: one cut short by a failed write is not one.
  std::size_t at = traceText.find('\n');
  if (at == std::string::npos) return lines;  // the header
  // Steps past the header's newline, then takes a line for each further newline: "h\na\nb" gives
  // "a" alone.
  for (std::size_t end = traceText.find('\n', ++at); end != std::string::npos;
       at = end + 1, end = traceText.find('\n', at)) {
    const std::string line = traceText.substr(at, end - at);
    if (line.rfind("end ", 0) == 0) break;
    lines.push_back(line);
  }
  return lines;
}

std::string closingOf(const std::string& traceText) {
  std::istringstream in(traceText);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("end ", 0) == 0) return line;
  }
  return {};
}

std::vector<std::string> linesOf(const std::vector<calls::KeptCall>& log) {
  std::vector<std::string> lines;
  for (const calls::KeptCall& kept : log) lines.push_back(calls::formatLine(kept.call));
  return lines;
}

std::vector<std::string> firstLines(const std::vector<std::string>& lines, std::size_t n) {
  // Clamped to the size, so asking for more lines than there are gives them all.
  return {lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(std::min(n, lines.size()))};
}

}  // namespace twinholster::testing
