// A call as one line of text, written and read here only: `--log` prints these lines, and a
// trace is these lines under its header. docs/trace-format.md describes the grammar.
//
//   tick 1  setPedAttribute(101, 116, 1) -> 0
//   tick 1  giveWeaponToPed(101, 0x169F59F7, 100, 0, 1, 2, 0, 0.5, 1, 0x2CD419DC, 0, 0, 0) -> 0
//   tick 2  worldGetAllPeds(1024) -> 3 [100 101 102]
//
// Ticks: 0 while the plugin loads (its registrations); from the first other call on, 1, and one
// more after each scriptWait, so that what the host does between two ticks (a key it forwards, a
// fresh start of the script, an unload) counts with the tick that follows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "calls/call.h"

namespace calls {

// Room enough for the call's line, its line end excluded.
std::size_t lineBound(const Call& call);
// Writes the line, without a line end, into out, which has room for lineBound(call).
char* putLine(char* out, const Call& call);
void appendLine(std::string& out, const Call& call);
std::string formatLine(const Call& call);

// What was asked, as the line names it, without the tick and the answer:
// "setPedAttribute(101, 54, 0)".
std::string describeCall(const Call& call);

// Reads a line exactly as putLine writes it (line end removed); the call's views point into
// store (call.h). False, with what is wrong in `error`, for anything else.
bool parseLine(std::string_view line, Call& call, LineStore& store, std::string& error);

}  // namespace calls
