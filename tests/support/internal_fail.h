#pragma once
// How a test holds the check of built-in data against the defect it expects.
#include <gtest/gtest.h>

#include <string>

#include "client/base/result.h"

namespace vrex::testing {

// Passes for Ok when `message` is empty, and otherwise for an internal error (the top of the
// program ends with exit status 2) with exactly `message`.
inline ::testing::AssertionResult IsOkOrInternalFail(const Status& status,
                                                     const std::string& message) {
  if (message.empty()) {
    if (status.ok()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "not Ok: " << status.error().message();
  }
  if (status.ok()) return ::testing::AssertionFailure() << "Ok, not \"" << message << "\"";
  if (status.error().kind() != ErrorKind::kInternal) {
    return ::testing::AssertionFailure() << "not an internal error: " << status.error().message();
  }
  if (status.error().message() != message) {
    return ::testing::AssertionFailure()
           << "\"" << status.error().message() << "\", not \"" << message << "\"";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace vrex::testing
