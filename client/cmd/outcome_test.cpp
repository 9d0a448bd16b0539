#include "client/cmd/outcome.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vrex::cmd {
namespace {

TEST(OutcomeTest, AnInternalErrorIsItsTextAloneThenStatusTwo) {
  EXPECT_EXIT(std::exit(ExitStatusOf(InternalFail("invalid preconf values"))),
              ::testing::ExitedWithCode(2), "^invalid preconf values\n$");
}

TEST(OutcomeTest, AnExitIsItsStatusWithNothingWritten) {
  EXPECT_EXIT(std::exit(ExitStatusOf(ExitWith(7))), ::testing::ExitedWithCode(7), "^$");
}

}  // namespace
}  // namespace vrex::cmd
