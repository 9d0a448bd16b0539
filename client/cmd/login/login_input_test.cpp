/*
 * Runs the login input checks against two fixed setups, one with a built-in server and one
 * without. The address cases are table driven, and the other tests list accepted and refused
 * values directly.
 */
#include "client/cmd/login/login_input.h"

#include <gtest/gtest.h>

namespace vrex::cmd {
namespace {

const PreconfiguredServer kShipped{"vrex.example", "10001"};
const PreconfiguredServer kNone{};

TEST(ChooseServerAddressTest, ArgumentsAgainstThePreconfiguration) {
  struct Case {
    PreconfiguredServer preconf;
    std::vector<std::string> args;
    std::string want;  // empty: the runner error
  };
  // With the built-in server, no argument and the bare host both end as host and port. Without it,
  // an empty argument list is already an error.
  const Case cases[] = {
      {kShipped, {}, "vrex.example:10001"},
      {kShipped, {"vrex.example"}, "vrex.example:10001"},
      {kShipped, {"vrex.example:10001"}, "vrex.example:10001"},
      {kShipped, {"VREX.example"}, "VREX.example"},  // the host is compared exactly
      {kShipped, {"other:5"}, "other:5"},
      {kShipped, {"a", "b"}, ""},
      {kNone, {}, ""},
      {kNone, {"host:1"}, "host:1"},
      {kNone, {"host:1", "x"}, ""},
  };
  for (const Case& c : cases) {
    auto got = ChooseServerAddress(c.args, c.preconf);
    if (c.want.empty()) {
      // The message after the check is evaluated only on failure, when an address is there to
      // print.
      ASSERT_FALSE(got.ok()) << *got;
      EXPECT_EQ(got.error().message(), "need HOST:PORT argument");
    } else {
      ASSERT_TRUE(got.ok()) << got.error().message();
      EXPECT_EQ(*got, c.want);
    }
  }
}

TEST(IsPreconfiguredAddressTest, OnlyTheHostAndPortBuiltIn) {
  EXPECT_TRUE(IsPreconfiguredAddress("vrex.example:10001", kShipped));
  // Length, host and colon all match here, so only the port comparison refuses it.
  EXPECT_FALSE(IsPreconfiguredAddress("vrex.example:10002", kShipped));
  EXPECT_FALSE(IsPreconfiguredAddress("vrex.example", kShipped));
  // One extra leading character makes 19 instead of 18, so the length check refuses it.
  EXPECT_FALSE(IsPreconfiguredAddress("xvrex.example:10001", kShipped));
  EXPECT_FALSE(IsPreconfiguredAddress(":", kNone));
}

TEST(CanonicalEncodingTest, TwoEncodingsInAnyLetterCase) {
  EXPECT_EQ(CanonicalEncoding("UTF-8"), "UTF-8");
  EXPECT_EQ(CanonicalEncoding("utf-8"), "UTF-8");
  EXPECT_EQ(CanonicalEncoding("cP949"), "CP949");
  // Nothing is trimmed or aliased: the trailing space in "CP949 " and the missing hyphen in "utf8"
  // are both enough to refuse.
  for (const char* bad : {"", "utf8", "latin1", "CP949 ", "EUC-KR"}) {
    EXPECT_EQ(CanonicalEncoding(bad), std::nullopt) << bad;
  }
}

TEST(IsBlankTest, EmptyOrWhiteSpaceOnly) {
  for (const char* blank : {"", " ", "\t \r\n", "\u00a0", " \u3000 "}) {
    EXPECT_TRUE(IsBlank(blank)) << blank;
  }
  // One visible character makes a name. The byte 0xff is not valid UTF-8, and U+200B has no width
  // but is not white space in Unicode, so both count as names.
  for (const char* name : {"a", " a ", "\u00a0x", "\xff", "\u200b"}) {
    EXPECT_FALSE(IsBlank(name)) << name;
  }
}

}  // namespace
}  // namespace vrex::cmd
