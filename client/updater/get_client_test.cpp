// The update's download as the command sees it: a service that can't hand out a client ends the
// command with its error, before anything is replaced.
#include <gtest/gtest.h>

#include <string>

#include "client/updater/platform_text.h"
#include "client/updater/self_update.h"
#include "tests/support/fake_front.h"

namespace vrex::updater {
namespace {

using vrex::testing::FakeFront;

TEST(SelfUpdate, DownloadFailuresEndTheCommandWithTheirError) {
  struct Case {
    std::string name;
    std::string get_client;
    std::string message;
  } cases[] = {
      {"refused", R"([{"fail": "no client for this platform"}])", "no client for this platform"},
      {"broken stream", R"([{"status": {"code": 13, "message": "boom"}}])",
       "unable to check: rpc error: code = Internal desc = boom"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFront front(R"({"calls": {"GetClient": )" + c.get_client + "}}");
    rpc::FrontService service;
    Status updated = SelfUpdate(service, NeedsUpdateFail(front.address(), front.ca_pem()));
    ASSERT_FALSE(updated.ok());
    EXPECT_EQ(updated.error().kind(), ErrorKind::kFailed);
    EXPECT_EQ(updated.error().message(), c.message);
  }
}

TEST(Platform, IsThisBuildsPlatform) {
  EXPECT_EQ(kPlatform, "linux amd64");
}

TEST(SelfUpdate, ARequestWithoutAServiceIsAnInternalError) {
  rpc::FrontService service;
  Status updated = SelfUpdate(service, NeedsUpdateFail());
  ASSERT_FALSE(updated.ok());
  EXPECT_EQ(updated.error().kind(), ErrorKind::kInternal);
}

}  // namespace
}  // namespace vrex::updater
