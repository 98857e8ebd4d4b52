// What a trace is around its calls: the header line that opens it, the closing line that says
// why the recording ended, and the limits every trace keeps. The calls between them are lines of
// the call log (calls/call_line.h); docs/trace-format.md describes the whole file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace trace {

inline constexpr int kFormatVersion = 2;
inline constexpr std::string_view kMagic = "twinholster-trace";

// No line is longer than this, its line feed excluded: the recording ends rather than write one,
// and the reader refuses one, so that reading never holds more than a line.
inline constexpr std::size_t kMaxLineBytes = 1 << 20;
// The recording's default size cap, the closing line included.
inline constexpr std::uint64_t kDefaultSizeCap = std::uint64_t{256} << 20;
// Room kept below the cap for the closing line.
inline constexpr std::size_t kClosingRoom = 64;

// The first line: which format, which plugin, when the recording began (local time).
struct Header {
  int formatVersion = 0;
  std::string pluginVersion;
  std::string started;  // YYYY-MM-DDTHH:MM:SS
};

// The closing line: why the recording ended.
enum class EndReason : std::uint8_t {
  unloaded,      // the plugin undid its last registration
  sizeCap,       // the file reached its size cap
  unrecordable,  // the plugin made a call no line can hold
  writerBehind,  // the writer fell behind and the room kept for the calls was full
};
struct Closing {
  EndReason reason = EndReason::unloaded;
  std::uint64_t sizeCap = 0;  // sizeCap: the cap in bytes
  std::string what;           // unrecordable: which call, in a word
};

// "twinholster-trace 2 plugin 1.1.0 started 2026-12-18T20:16:44", into a buffer of at least
// 128 bytes; the version is plain ASCII without spaces.
char* putHeader(char* out, std::string_view pluginVersion, int year, int month, int day, int hour,
                int minute, int second);
// "end unloaded", "end size-cap 268435456", "end unrecordable long-line", "end writer-behind";
// at most kClosingRoom bytes with its line feed.
char* putClosing(char* out, EndReason reason, std::uint64_t sizeCap, std::string_view what);

// False, with what is wrong, for anything but a header this reader can read.
bool parseHeader(std::string_view line, Header& header, std::string& error);
// Whether the line is a closing line at all, and then whether it is a good one.
bool isClosing(std::string_view line);
bool parseClosing(std::string_view line, Closing& closing, std::string& error);

}  // namespace trace
