/*
 * Renders a LoggedCall as text and gives the record its reuse and comparison. appendCall wraps the
 * tick and the answer around appendDescription, which writes the name and words and leaves the
 * quoted part to appendText. The helpers append to the caller's string, so one buffer can gather
 * many lines. A field added to LoggedCall also needs a place in restart and operator==, or a
 * reused record carries stale data or unequal records compare equal.
 */
#include "sim/call_log.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace sim {

namespace {

// Indexed by the value of Call, so the order must follow the enum exactly. An entry left out at
// the end would be a null pointer, which callName would hand on to a string append.
constexpr const char* kCallNames[kCallKinds] = {
    "scriptRegister",
    "scriptUnregister",
    "keyboardHandlerRegister",
    "keyboardHandlerUnregister",
    "scriptWait",
    "worldGetAllPeds",
    "keyboardMessage",
    "playerPed",
    "isEntityDead",
    "isPedHuman",
    "doesEntityExist",
    "pedHasWeapon",
    "pedComponentsReady",
    "pedComponentCount",
    "pedComponentAt",
    "pedWeaponInSlot",
    "weaponNameOf",
    "hashOfName",
    "isWeaponValid",
    "pedDualSwitch",
    "giveWeaponToPed",
    "setPedAttribute",
};

// Small numbers read better in decimal; the prefix keeps large ones unambiguous.
void appendWord(std::string& out, std::uint64_t word) {
  char buffer[24];
  // 65535 prints as 65535, 65536 as 0x10000. The longest result, 0x and sixteen digits, fits the
  // buffer with its end.
  const int length = word < 0x10000 ? std::snprintf(buffer, sizeof buffer, "%" PRIu64, word)
                                    : std::snprintf(buffer, sizeof buffer, "0x%" PRIX64, word);
  out.append(buffer, static_cast<std::size_t>(length));
}

void appendPrintable(std::string& out, std::string_view text) {
  for (const char c : text) {
    // Where char is signed, a byte from 0x80 up would compare below 0x20 and be escaped; as
    // unsigned it passes through unchanged, which keeps UTF-8 names whole.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      out += escape;
    } else {
      out += c;
    }
  }
}

void appendModule(std::string& out, const LoggedCall& call) {
  if (call.module == Identity::own) {
    out += "own module";
    return;
  }
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "module 0x%" PRIX64, call.moduleAddress);
  out += buffer;
}

// The quoted part of a description: strings passed, handles listed, whose module or handler.
void appendText(std::string& out, const LoggedCall& call) {
  // Both positions are kept so that a call with nothing to quote, such as an empty hashOfName
  // string or an empty ped list, is cut back to before the space and the opening quote.
  const std::size_t start = out.size();
  out += " \"";
  const std::size_t opened = out.size();
  switch (call.call) {
    case Call::scriptRegister:
      appendModule(out, call);
      out += ", script";
      break;
    case Call::scriptUnregister:
      appendModule(out, call);
      break;
    case Call::keyboardHandlerRegister:
    case Call::keyboardHandlerUnregister:
      out += call.handler == Identity::own ? "handler" : "other handler";
      break;
    case Call::worldGetAllPeds:
      // Only the handles written are shown; beyondCapacity counts in operator== but not in the
      // text.
      for (std::size_t i = 0; i < call.listed.size(); ++i) {
        if (i != 0) out += ' ';
        out += std::to_string(call.listed[i]);
      }
      break;
    case Call::weaponNameOf:
      // A null answer has to be told from an empty name, which leaves no quotes at all.
      if (call.result == 0) {
        out += "(null)";
      } else {
        appendPrintable(out, call.text);
      }
      break;
    case Call::hashOfName:
      appendPrintable(out, call.text);
      break;
    default:
      break;
  }
  if (out.size() == opened) {
    out.resize(start);
  } else {
    out += '"';
  }
}

void appendDescription(std::string& out, const LoggedCall& call) {
  out += callName(call.call);
  out += '(';
  for (std::size_t i = 0; i < call.wordCount; ++i) {
    if (i != 0) out += ',';
    appendWord(out, call.words[i]);
  }
  out += ')';
  appendText(out, call);
}

}  // namespace

std::string printable(std::string_view text) {
  std::string out;
  appendPrintable(out, text);
  return out;
}

const char* callName(Call call) {
  const auto index = static_cast<std::size_t>(call);
  return index < kCallKinds ? kCallNames[index] : "unknown call";
}

void LoggedCall::setWords(std::span<const std::uint64_t> given) {
  // Words past kMostWords are dropped, which keeps the copy inside the array. The count is set
  // first because the copy uses it.
  wordCount = static_cast<std::uint8_t>(std::min(given.size(), words.size()));
  std::copy_n(given.begin(), wordCount, words.begin());
}

bool LoggedCall::operator==(const LoggedCall& other) const {
  return tick == other.tick && call == other.call && from == other.from &&
         std::ranges::equal(argumentWords(), other.argumentWords()) && result == other.result &&
         text == other.text && listed == other.listed && beyondCapacity == other.beyondCapacity &&
         out == other.out && module == other.module && moduleAddress == other.moduleAddress &&
         handler == other.handler;
}

void LoggedCall::restart(int atTick, Call which, Context caller) {
  tick = atTick;
  call = which;
  from = caller;
  // Zeroing the count is enough to hide the old words.
  wordCount = 0;
  result = 0;
  text.clear();
  listed.clear();
  beyondCapacity.clear();
  out = {};
  module = Identity::none;
  moduleAddress = 0;
  handler = Identity::none;
}

std::string describeCall(const LoggedCall& call) {
  std::string out;
  appendDescription(out, call);
  return out;
}

void appendCall(std::string& out, const LoggedCall& call) {
  out += "tick ";
  out += std::to_string(call.tick);
  out += "  ";
  appendDescription(out, call);
  out += " -> ";
  appendWord(out, call.result);
  // Of the four out-values only the first is shown.
  if (call.call == Call::pedComponentAt) {
    out += " out ";
    appendWord(out, call.out[0]);
  }
}

std::string formatCall(const LoggedCall& call) {
  std::string out;
  appendCall(out, call);
  return out;
}

}  // namespace sim
