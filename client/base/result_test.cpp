#include "client/base/result.h"

#include <gtest/gtest.h>

namespace vrex {
namespace {

// Each number an error carries has a field of its own: a system error number is no exit status
// and the other way round, and a rewording keeps them all.
TEST(ErrorTest, EachMeaningHasItsOwnField) {
  const Error system = SystemFail("open f: permission denied", 13).Reworded("f: permission denied");
  EXPECT_EQ(system.kind(), ErrorKind::kFailed);
  EXPECT_EQ(system.system_error(), 13);
  EXPECT_EQ(system.exit_status(), 0);
  EXPECT_FALSE(system.rpc_code().has_value());
  EXPECT_EQ(system.reason(), ErrorReason::kNone);

  const Error exit = ExitWith(13);
  EXPECT_EQ(exit.kind(), ErrorKind::kExit);
  EXPECT_EQ(exit.exit_status(), 13);
  EXPECT_EQ(exit.system_error(), 0);

  const Error refused = Fail("f: not a regular file").set_reason(ErrorReason::kNotRegularFile);
  EXPECT_EQ(refused.reason(), ErrorReason::kNotRegularFile);
  EXPECT_EQ(refused.system_error(), 0);
  EXPECT_EQ(Fail("plain").reason(), ErrorReason::kNone);
}

}  // namespace
}  // namespace vrex
