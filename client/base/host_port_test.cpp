#include "client/base/host_port.h"

#include <gtest/gtest.h>

namespace vrex {
namespace {

TEST(HostPortTest, SplitsHostAndPort) {
  const struct {
    const char* text;
    const char* host;
    std::optional<std::string> port;
    bool bracketed;
  } cases[] = {
      {"front.example:443", "front.example", "443", false},
      {"127.0.0.1:8080", "127.0.0.1", "8080", false},
      {"[::1]:443", "::1", "443", true},
      {"[fe80::1%eth0]:443", "fe80::1%eth0", "443", true},
      {"[::1]", "::1", std::nullopt, true},
      {"[]:80", "", "80", true},
      {"localhost", "localhost", std::nullopt, false},
      {"", "", std::nullopt, false},
      {"front:", "front", "", false},
      {":443", "", "443", false},
      // Without brackets the last ":" starts the port.
      {"::1:443", "::1", "443", false},
      {"a:b:c", "a:b", "c", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto split = SplitHostPort(c.text);
    ASSERT_TRUE(split.ok()) << split.error().message();
    EXPECT_EQ(split->host, c.host);
    EXPECT_EQ(split->port, c.port);
    EXPECT_EQ(split->bracketed, c.bracketed);
  }
}

TEST(HostPortTest, RefusesBrokenBrackets) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"[::1", "missing \"]\" in the host"}, {"[::1:443", "missing \"]\" in the host"},
      {"[::1]443", "malformed host"},        {"[::1]x:443", "malformed host"},
      {"[::1]]:443", "malformed host"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto split = SplitHostPort(c.text);
    ASSERT_FALSE(split.ok());
    EXPECT_EQ(split.error().message(), c.error);
  }
}

TEST(HostPortTest, JoinBracketsIpv6AndSplitGivesItBack) {
  const struct {
    const char* host;
    const char* port;
    const char* joined;
  } cases[] = {
      {"front.example", "443", "front.example:443"},
      {"10.1.2.3", "3128", "10.1.2.3:3128"},
      {"::1", "443", "[::1]:443"},
      {"2001:db8::7", "80", "[2001:db8::7]:80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JoinHostPort(c.host, c.port), c.joined);
    auto split = SplitHostPort(c.joined);
    ASSERT_TRUE(split.ok());
    EXPECT_EQ(split->host, c.host);
    EXPECT_EQ(split->port, c.port);
  }
}

}  // namespace
}  // namespace vrex
