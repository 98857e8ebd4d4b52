/*
 * Writes the header and closing line of a trace into a caller's buffer and parses them back. The
 * writers chain through the end pointer each helper returns, and add neither a NUL nor a line
 * feed. The parsers cut fields off the front as views and stop at the first that does not fit,
 * with the reason in error. A change to either line must be made in its writer and its parser
 * together.
 */
#include "trace/trace_file.h"

#include <charconv>
#include <cstring>

#include "calls/printable.h"

namespace trace {

namespace {

char* put(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

// Fills from the right: 7 in two digits gives 07. The value must not be negative, and one too wide
// keeps just its last digits.
char* putPadded(char* out, int value, int digits) {
  for (int i = digits - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return out + digits;
}

std::string shown(std::string_view field) {
  return "'" + calls::printable(field.substr(0, 40)) + (field.size() > 40 ? "...'" : "'");
}

// Indexed by EndReason, so the order must match the enum.
constexpr std::string_view kClosingWords[] = {"unloaded", "size-cap", "unrecordable",
                                              "writer-behind"};

}  // namespace

// At format version 2, with the plugin version cut to 32 bytes, the line takes at most 87 bytes.
char* putHeader(char* out, std::string_view pluginVersion, int year, int month, int day, int hour,
                int minute, int second) {
  out = put(put(out, kMagic), " ");
  out = std::to_chars(out, out + 8, kFormatVersion).ptr;
  out = put(put(put(out, " plugin "), pluginVersion.substr(0, 32)), " started ");
  out = put(putPadded(out, year, 4), "-");
  out = put(putPadded(out, month, 2), "-");
  out = put(putPadded(out, day, 2), "T");
  out = put(putPadded(out, hour, 2), ":");
  out = put(putPadded(out, minute, 2), ":");
  return putPadded(out, second, 2);
}

char* putClosing(char* out, EndReason reason, std::uint64_t sizeCap, std::string_view what) {
  out = put(put(out, "end "), kClosingWords[static_cast<int>(reason)]);
  // The limit counts from before the space, so 23 bytes are left for a number of at most 20
  // digits.
  if (reason == EndReason::sizeCap) out = std::to_chars(put(out, " "), out + 24, sizeCap).ptr;
  // Cut to the longest word parseClosing takes; the line is then at most 57 bytes.
  if (reason == EndReason::unrecordable) out = put(put(out, " "), what.substr(0, 40));
  return out;
}

bool parseHeader(std::string_view line, Header& header, std::string& error) {
  if (line.substr(0, kMagic.size() + 1) != std::string(kMagic) + " ") {
    error = "not a trace: it does not begin with a twinholster-trace header";
    return false;
  }
  std::string_view rest = line.substr(kMagic.size() + 1);
  const std::string_view version = rest.substr(0, rest.find(' '));
  int format = 0;
  const auto parsed = std::from_chars(version.data(), version.data() + version.size(), format);
  if (parsed.ec != std::errc() || parsed.ptr != version.data() + version.size()) {
    error = "the format version " + shown(version) + " is not a number";
    return false;
  }
  // Decided before the later fields are read, so another format is refused by its version, not its
  // layout.
  if (format != kFormatVersion) {
    error = "a trace of format version " + std::to_string(format) + "; this runner reads version " +
            std::to_string(kFormatVersion);
    if (format == 1) {
      error +=
          ". Version 1 traces were written by twinholster 1.0.0's recording build, whose runner "
          "replays them: check out commit 58dca67 (twinholster 1.0.0) with git checkout 58dca67, "
          "build with cmake --workflow --preset native, and replay with "
          "build/native/twinholster_runner --native --replay TRACE";
    }
    return false;
  }
  rest.remove_prefix(version.size());
  // " plugin <version> started <time>", with no field empty and nothing after.
  if (rest.substr(0, 8) != " plugin ") {
    error = "'plugin' and the plugin's version expected after the format version";
    return false;
  }
  rest.remove_prefix(8);
  const std::size_t space = rest.find(' ');
  const std::string_view plugin = rest.substr(0, space);
  // The npos test must come before substr, which throws when its start lies past the end.
  if (plugin.empty() || space == std::string_view::npos || rest.substr(space, 9) != " started ") {
    error = "'plugin <version> started <time>' expected, found " + shown(rest);
    return false;
  }
  for (const char c : plugin) {
    if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
      error = "the plugin version " + shown(plugin) + " holds a byte that is not printable ASCII";
      return false;
    }
  }
  const std::string_view started = rest.substr(space + 9);
  static constexpr std::string_view kTimeShape = "dddd-dd-ddTdd:dd:dd";
  // Each d stands for a digit and other characters for themselves; equal length also rules out
  // anything after the time.
  bool timeFits = started.size() == kTimeShape.size();
  for (std::size_t i = 0; timeFits && i < started.size(); ++i) {
    timeFits =
        kTimeShape[i] == 'd' ? started[i] >= '0' && started[i] <= '9' : started[i] == kTimeShape[i];
  }
  if (!timeFits) {
    error = "the start time " + shown(started) + " is not YYYY-MM-DDTHH:MM:SS";
    return false;
  }
  // Filled only after the checks have passed, so a refused line leaves header unchanged.
  header.formatVersion = format;
  header.pluginVersion.assign(plugin);
  header.started.assign(started);
  return true;
}

bool isClosing(std::string_view line) {
  return line.substr(0, 4) == "end ";
}

// Needs a line isClosing accepts, since substr throws on one shorter than 4 bytes. On failure
// closing may be partly filled, so go by the result.
bool parseClosing(std::string_view line, Closing& closing, std::string& error) {
  const std::string_view rest = line.substr(4);
  closing = Closing{};
  if (rest == "unloaded") return true;
  if (rest == "writer-behind") {
    closing.reason = EndReason::writerBehind;
    return true;
  }
  if (rest.substr(0, 9) == "size-cap ") {
    const std::string_view digits = rest.substr(9);
    const auto parsed =
        std::from_chars(digits.data(), digits.data() + digits.size(), closing.sizeCap);
    // A leading zero is refused, so neither 0 nor 012 passes; a number past 64 bits fails through
    // ec. The empty test must precede front.
    if (digits.empty() || parsed.ec != std::errc() || parsed.ptr != digits.data() + digits.size() ||
        digits.front() == '0') {
      error = "the size cap " + shown(digits) + " is not a number";
      return false;
    }
    closing.reason = EndReason::sizeCap;
    return true;
  }
  if (rest.substr(0, 13) == "unrecordable ") {
    const std::string_view what = rest.substr(13);
    bool word = !what.empty() && what.size() <= 40;
    for (const char c : what) word = word && ((c >= 'a' && c <= 'z') || c == '-');
    if (!word) {
      error = "an unrecordable call names " + shown(what) + ", not a word";
      return false;
    }
    closing.reason = EndReason::unrecordable;
    closing.what.assign(what);
    return true;
  }
  error = "an unknown closing line " + shown(line);
  return false;
}

}  // namespace trace
