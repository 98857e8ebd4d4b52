// A test that cannot run where it is run: under CI=true that is a failure, since what CI tests
// must not depend on what happened to be built first; anywhere else a skip that says what to
// build so that it runs.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace twinholster::testing {

inline bool underCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::strcmp(ci, "true") == 0;
}

}  // namespace twinholster::testing

// In a test body: when `condition` does not hold, the test fails under CI=true and is skipped
// elsewhere, saying `what` it needs.
#define TWINHOLSTER_NEEDS(condition, what)                                              \
  do {                                                                                  \
    if (!(condition)) {                                                                 \
      if (::twinholster::testing::underCi()) FAIL() << "cannot run under CI: " << what; \
      GTEST_SKIP() << what;                                                             \
    }                                                                                   \
  } while (false)
