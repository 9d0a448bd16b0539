// Connecting and the network hint, as the user sees them: log lines and the errors that end the
// command.
#include <gtest/gtest.h>

#include <string>

#include "client/rpc/connection/connect.h"
#include "tests/support/fake_front.h"
#include "tests/support/logged_lines.h"

namespace vrex::rpc {
namespace {

using vrex::testing::Logged;
using vrex::testing::TestCerts;

TEST(NetworkHint, NamesTheHostAndPortToCheck) {
  struct Case {
    std::string address;
    std::string hint;
  } cases[] = {
      {"front.example:10001",
       "please check your network connectivity by using 'ping front.example' and 'telnet "
       "front.example 10001'"},
      {"front.example", "please check your network connectivity by using 'ping front.example'"},
      {"a:b:c", "please check your network connectivity by using 'ping a' and 'telnet a b'"},
  };
  for (const Case& c : cases) {
    auto lines = Logged([&] { showCheckNetworkMessage(c.address); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("level=info msg=\"" + c.hint + "\""), std::string::npos) << lines[0];
  }
}

TEST(NewClient, NeverWaitsForTheNetworkAndLogsTheAddressAtDebug) {
  auto lines = Logged([] { ASSERT_TRUE(newClient("127.0.0.1:1", TestCerts::CaPem()).ok()); },
                      logger::Level::kDebug);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("level=debug msg=\"trying to connect to 127.0.0.1:1\""),
            std::string::npos)
      << lines[0];
}

TEST(NewClient, CertificateBytesWithoutACertificateAreRefused) {
  Result<Client> client =
      newClient("localhost:1", "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n");
  ASSERT_FALSE(client.ok());
  EXPECT_EQ(client.error().kind(), ErrorKind::kFailed);
  EXPECT_EQ(client.error().message(), "count not load TLS certificate");
}

}  // namespace
}  // namespace vrex::rpc
