/*
 * Runs CheckValues over a table of filled and empty values and checks the error text wherever it
 * fails. Content plays no part: "PEM" is no real certificate, yet it counts as set.
 */
#include "client/preconf/preconf.h"

#include <gtest/gtest.h>

namespace vrex::preconf {
namespace {

TEST(PreconfTest, AllOrNothing) {
  struct Case {
    const char* host;
    const char* port;
    const char* cert;
    bool ok;
  };
  const Case cases[] = {
      {"", "", "", true},
      {"localhost", "10001", "PEM", true},
      {"localhost", "10001", "", false},
      {"localhost", "", "PEM", false},
      {"", "10001", "PEM", false},
      {"", "", "PEM", false},
      {"", "10001", "", false},
  };
  for (const Case& c : cases) {
    Status s = CheckValues(c.host, c.port, c.cert);
    // The values are printed on failure to tell which row it was.
    EXPECT_EQ(s.ok(), c.ok) << c.host << "|" << c.port << "|" << c.cert;
    if (!s.ok()) {
      EXPECT_EQ(s.error().message(), "invalid preconf values");
    }
  }
}

}  // namespace
}  // namespace vrex::preconf
