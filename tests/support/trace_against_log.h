// Whether a trace holds what the simulated host saw and answered, call for call: the recording
// layer's output judged against the simulator's own log of the same run. Shared by the native
// tests and the Windows check under Wine.
#pragma once

#include <string>
#include <vector>

#include "sim/call_log.h"
#include "trace/trace_records.h"

namespace trace_testing {

// Every record of a trace, read from the file; a malformed trace leaves `error` set.
std::vector<trace::Record> readTraceFile(const std::string& file, std::string& error);

// The first call where the records (without their closing line) and the log part, described
// with both sides; empty when they agree on every call, every word and every answer.
std::string firstDifference(const std::vector<trace::Record>& records,
                            const std::vector<sim::LoggedCall>& log);

}  // namespace trace_testing
