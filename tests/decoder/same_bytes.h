// Comparing decoded output without printing megabytes on a mismatch.
#pragma once

#include <gtest/gtest.h>

#include <string>

// Reports both sizes and the index of the first difference. When one string begins the other, that
// index is the shorter length: "abc" against "abcd" gives 3.
inline testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected) {
  if (actual == expected) return testing::AssertionSuccess();
  size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) at++;
  return testing::AssertionFailure() << actual.size() << " bytes instead of " << expected.size()
                                     << ", first difference at " << at;
}
