// The record of everything the plugin asked of the host. Pointers are logged by what they
// point to, never by address, so two runs of the same world give the same log.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

struct LoggedCall {
  int tick = 0;                      // the tick during which the call was made
  std::string name;                  // host function or native label
  std::vector<std::uint64_t> words;  // argument words; a pointer's word is logged as 0
  std::string text;                  // strings read or handed out, labels of handles
  std::uint64_t result = 0;          // the whole result slot, or the count returned
  bool native = false;               // a game native, rather than a host function
  std::optional<std::uint64_t> out;  // what a native wrote through its first out-pointer
};

// name(words) "text": what the caller asked, without the host's answer.
std::string describeCall(const LoggedCall& call);
// tick, the description and the answer: one line of the full log.
std::string formatCall(const LoggedCall& call);
std::string formatLog(const std::vector<LoggedCall>& log);

}  // namespace sim
