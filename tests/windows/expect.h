// The whole test framework of the Windows checks: count and report failed expectations. Each
// check is a plain program that CTest runs under Wine; it passes only by printing its last line.
#pragma once

#include <cstdio>
#include <string>

namespace windows_check {

inline int failures = 0;

inline void expect(bool holds, const std::string& what) {
  if (holds) return;
  ++failures;
  std::fprintf(stderr, "FAILED: %s\n", what.c_str());
}

// Ends a check. Under Wine a crash can end the process with status 0, so a check has passed
// only when it says so; CTest looks for this line.
inline int finish() {
  if (failures != 0) return 1;
  std::printf("all checks passed\n");
  return 0;
}

}  // namespace windows_check
