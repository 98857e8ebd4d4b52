// The stream in which a program that plays the plugin elsewhere (the Windows player under
// Wine) hands its calls, faults and outcome to the runner as the run goes. Frames are binary and
// compact: a length, a kind and every field of one record; nothing here is text to be parsed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "calls/call.h"
#include "calls/call_line.h"
#include "calls/departure.h"

namespace calls {

enum class FrameKind : std::uint8_t { call = 1, fault = 2, end = 3 };

// How a played run ended, as the last frame tells it.
struct RunEnd {
  bool played = false;           // the plugin was loaded, played and unloaded
  std::string error;             // why not, when not
  std::uint64_t faultCount = 0;  // every fault, the ones not sent word for word included
  Departure departure;           // a replay: where the plugin first asked what was not recorded
  bool malformed = false;        // a replay's trace turned out malformed while it played ...
  std::int64_t problemLine = 0;  // ... at this line
  std::string problem;           // ... for this reason
};

void appendCallFrame(std::string& out, const Call& call);
void appendFaultFrame(std::string& out, std::string_view fault);
void appendEndFrame(std::string& out, const RunEnd& end);

// The frame most recently decoded; the record's text and handles live in store until the next.
struct DecodedFrame {
  FrameKind kind = FrameKind::call;
  Call call;
  LineStore store;
  std::string fault;
  RunEnd end;
};

enum class Decoding : std::uint8_t { frame, needMore, corrupt };

// Longer than any frame a run can make: a listing of every ped a 64 MiB scenario can declare,
// or a name as long as such a file.
inline constexpr std::size_t kLongestFrame = std::size_t{256} << 20;

// Decodes the frame at the start of bytes; on a frame, used says how many bytes it took.
Decoding decodeFrame(std::string_view bytes, std::size_t& used, DecodedFrame& frame);

}  // namespace calls
