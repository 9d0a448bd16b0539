/*
 * Checks that the built-in certificate is given for one exact address and that near misses fail
 * with an error naming the address asked for.
 */
#include "client/authinfo/default_certificate.h"

#include <gtest/gtest.h>

#include "tests/support/process.h"

namespace vrex::authinfo {
namespace {

// This test binary is built with the preconfigured connection vrex.test:10001.
TEST(DefaultCertificateTest, PreconfiguredAddressGivesTheBuiltInCertificate) {
  Result<std::string> content = GetDefaultCertificateContent("vrex.test:10001");
  ASSERT_TRUE(content.ok());
  EXPECT_EQ(*content, testing::ReadFile(PRECONF_PEM_FILE));
}

TEST(DefaultCertificateTest, OtherAddressesFail) {
  // These are another port, another host, no port and nothing; the whole string is compared, so a
  // matching part is not enough.
  for (const char* address : {"vrex.test:10002", "other:10001", "vrex.test", ""}) {
    Result<std::string> content = GetDefaultCertificateContent(address);
    ASSERT_FALSE(content.ok()) << address;
    EXPECT_EQ(content.error().kind(), ErrorKind::kFailed) << address;
    EXPECT_EQ(content.error().message(), std::string("invalid preconf settings: ") + address);
  }
}

}  // namespace
}  // namespace vrex::authinfo
