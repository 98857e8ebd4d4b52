#include "sim/call_log.h"

#include <cinttypes>
#include <cstdio>

namespace sim {

namespace {

// Small numbers read better in decimal; the prefix keeps large ones unambiguous.
void appendWord(std::string& out, std::uint64_t word) {
  char buffer[24];
  if (word < 0x10000) {
    std::snprintf(buffer, sizeof buffer, "%" PRIu64, word);
  } else {
    std::snprintf(buffer, sizeof buffer, "0x%" PRIX64, word);
  }
  out += buffer;
}

}  // namespace

std::string describeCall(const LoggedCall& call) {
  std::string out = call.name;
  out += '(';
  for (std::size_t i = 0; i < call.words.size(); ++i) {
    if (i != 0) out += ',';
    appendWord(out, call.words[i]);
  }
  out += ')';
  if (!call.text.empty()) {
    out += " \"";
    out += call.text;
    out += '"';
  }
  return out;
}

std::string formatCall(const LoggedCall& call) {
  std::string out = "tick ";
  out += std::to_string(call.tick);
  out += "  ";
  out += describeCall(call);
  out += " -> ";
  appendWord(out, call.result);
  if (call.out) {
    out += " out ";
    appendWord(out, *call.out);
  }
  return out;
}

std::string formatLog(const std::vector<LoggedCall>& log) {
  std::string out;
  for (const LoggedCall& call : log) {
    out += formatCall(call);
    out += '\n';
  }
  return out;
}

}  // namespace sim
