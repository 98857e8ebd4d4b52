// The stream in which a program that plays the plugin elsewhere (the Windows player under
// Wine) hands its calls, faults and outcome to the runner as the run goes. Frames are binary and
// compact: a length, a kind and the fields of one record; nothing here is text to be parsed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "sim/call_log.h"

namespace sim {

enum class FrameKind : std::uint8_t { call = 1, fault = 2, end = 3 };

// How a played run ended, as the last frame tells it.
struct RunEnd {
  bool played = false;           // the plugin was loaded, played and unloaded
  std::string error;             // why not, when not
  std::uint64_t faultCount = 0;  // every fault, the ones not sent word for word included
  std::string departure;         // a replay: where the plugin first asked what was not recorded
};

void appendCallFrame(std::string& out, const LoggedCall& call);
void appendFaultFrame(std::string& out, std::string_view fault);
void appendEndFrame(std::string& out, const RunEnd& end);

// The frames most recently decoded; the record is reused from frame to frame.
struct DecodedFrame {
  FrameKind kind = FrameKind::call;
  LoggedCall call;
  std::string fault;
  RunEnd end;
};

enum class Decoding : std::uint8_t { frame, needMore, corrupt };

// Longer than any frame a run can make: a listing of every ped a 64 MiB scenario can declare,
// or a name as long as such a file.
inline constexpr std::size_t kLongestFrame = std::size_t{256} << 20;

// Decodes the frame at the start of bytes; on a frame, used says how many bytes it took.
Decoding decodeFrame(std::string_view bytes, std::size_t& used, DecodedFrame& frame);

}  // namespace sim
