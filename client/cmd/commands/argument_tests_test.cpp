/*
 * Runs both argument tests over tables of lists with the expected verdict, including the cases
 * where they differ, such as the empty string.
 */
#include "client/cmd/commands/argument_tests.h"

#include <gtest/gtest.h>

namespace vrex::cmd::commands {
namespace {

TEST(ArgumentTestsTest, NamesAndAddressesAreSingleWords) {
  // One bad argument fails the whole list, wherever white space stands in it, and spaces outside
  // ASCII count too.
  const struct {
    std::vector<std::string> arguments;
    bool ok;
  } cases[] = {
      {{"bob", "carol"}, true},
      {{"10.0.0.1~10.0.0.9"}, true},
      {{""}, true},  // only white space is tested
      {{"bob", "a b"}, false},
      {{"tab\there"}, false},
      {{"line\n"}, false},
      {{"no\xc2\xa0"
        "break"},
       false},                               // U+00A0
      {{"ideographic\xe3\x80\x80"}, false},  // U+3000
      {{"\xff\xfe"}, true},                  // not UTF-8: no white space in it
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NoneContainsSpace(c.arguments), c.ok) << ::testing::PrintToString(c.arguments);
  }
}

TEST(ArgumentTestsTest, PermissionsNeverNameNobodyOrOneself) {
  // "Alice" passes against "alice" because case matters, while " alice" fails for its blank, not
  // for the name.
  const struct {
    std::vector<std::string> arguments;
    bool ok;
  } cases[] = {
      {{"bob"}, true},         {{"bob", "carol"}, true},  {{"Alice"}, true},  // compared exactly
      {{"alice"}, false},      {{"bob", "alice"}, false}, {{""}, false},
      {{"bob", "c d"}, false}, {{" alice"}, false},
  };
  for (const auto& c : cases) {
    // The printed list identifies the failing row, as the rows have no names.
    EXPECT_EQ(ValidPermissionUserNames(c.arguments, "alice"), c.ok)
        << ::testing::PrintToString(c.arguments);
  }
}

}  // namespace
}  // namespace vrex::cmd::commands
