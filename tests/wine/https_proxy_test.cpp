// vrex.exe under wine behind an HTTP proxy named by HTTPS_PROXY, with credentials: the command
// reaches the service through the tunnel, and the proxy gets the decoded credentials.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/support/fake_front.h"
#include "tests/support/fake_proxy.h"
#include "tests/wine/windows_client.h"

namespace vrex::testing {
namespace {

TEST(WindowsProxyTest, ACommandGoesThroughTheProxyOfHttpsProxyWithItsCredentials) {
  FakeFront front(R"({"calls": {"ExecuteInteractive": [{"say": "a/b/c running\n"}]}})");
  FakeProxy proxy({.demand_user = "alice", .demand_password = "p@ss"});
  WindowsClient client;
  client.LogIn(4, "UTF-8", front.address(), front.ca_pem());
  ProcessOptions options;
  options.env_unset = {"https_proxy", "NO_PROXY", "no_proxy", "HTTP_PROXY", "http_proxy"};
  options.env_set = {client.AuthDirVariable(),
                     "HTTPS_PROXY=http://alice:p%40ss@" + proxy.address()};
  ProcessResult r = RunProcess(WineCommand({"ps"}), options);
  ASSERT_EQ(r.status, 0) << r.err << proxy.Log();
  EXPECT_EQ(r.out, "a/b/c running\n");
  std::vector<nlohmann::json> requests = proxy.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["target"], front.address());
  EXPECT_EQ(requests[0]["user"], "alice");
  EXPECT_EQ(requests[0]["password"], "p@ss");
  EXPECT_EQ(requests[0]["answer"], "200 Connection established");
}

}  // namespace
}  // namespace vrex::testing
