#include "client/authinfo/default_certificate.h"

#include <gtest/gtest.h>

#include "tests/support/process.h"

namespace vrex::authinfo {
namespace {

// This test binary is built with the preconfigured connection vrex.test:10001.
TEST(DefaultCertificateTest, PreconfiguredAddressGivesTheBuiltInCertificate) {
  EXPECT_EQ(GetDefaultCertificateContent("vrex.test:10001"), testing::ReadFile(PRECONF_PEM_FILE));
}

TEST(DefaultCertificateDeathTest, OtherAddressesAreFatal) {
  for (const char* address : {"vrex.test:10002", "other:10001", "vrex.test", ""}) {
    EXPECT_EXIT(GetDefaultCertificateContent(address), ::testing::ExitedWithCode(1),
                std::string("level=fatal msg=\"invalid preconf settings: ") + address + "\"")
        << address;
  }
}

}  // namespace
}  // namespace vrex::authinfo
