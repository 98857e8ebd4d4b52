// Parameterised tables: each case named after the phrase that says what it is, so that ctest's
// list and a failure read "PedCeasedToExist" rather than "/3".
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <string_view>

namespace twinholster::testing {

// "ped ceased to exist" -> "PedCeasedToExist": letters and digits kept, each word capitalised.
inline std::string caseName(std::string_view phrase) {
  std::string name;
  bool wordStart = true;
  for (const char c : phrase) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) == 0) {
      wordStart = true;
      continue;
    }
    name.push_back(wordStart ? static_cast<char>(std::toupper(byte)) : c);
    wordStart = false;
  }
  return name;
}

// For INSTANTIATE_TEST_SUITE_P: a case type with a `what` phrase names its cases by it.
struct NamedByWhat {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return caseName(info.param.what);
  }
};

}  // namespace twinholster::testing
