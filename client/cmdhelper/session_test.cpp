#include "client/cmdhelper/session.h"

#include <gtest/gtest.h>

namespace vrex::cmdhelper {
namespace {

TEST(CheckValidSessionTest, ThreeNonEmptyPartsOnly) {
  struct Case {
    const char* text;
    bool valid;
  } cases[] = {
      {"a/b/c", true}, {"owner/dataset/12", true},
      {"a/b", false},  {"a/b/c/d", false},
      {"a//c", false}, {"/b/c", false},
      {"a/b/", false}, {"", false},
      {"abc", false},  {"//", false},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckValidSession(c.text), c.valid) << c.text;
}

TEST(CheckArgumentCountTest, AcceptsCountsTheRuleAllows) {
  using V = std::vector<std::string>;
  CheckArgumentCount(protocol::NoArguments, V{});
  CheckArgumentCount(protocol::OneArgument, V{"a"});
  CheckArgumentCount(protocol::OneOrMoreArguments, V{"a", "b", "c"});
  CheckArgumentCount(protocol::TwoArguments, V{"a", "b"});
  CheckArgumentCount(protocol::TwoOrMoreArguments, V{"a", "b"});
  CheckArgumentCount(protocol::ThreeArguments, V{"a", "b", "c"});
  CheckArgumentCount(protocol::ThreeOrMoreArguments, V{"a", "b", "c", "d"});
}

TEST(CheckArgumentCountDeathTest, DisagreementIsInternalError) {
  using V = std::vector<std::string>;
  EXPECT_EXIT(CheckArgumentCount(protocol::NoArguments, V{"a"}), ::testing::ExitedWithCode(2),
              "^invalid arguments called");
  EXPECT_EXIT(CheckArgumentCount(protocol::TwoOrMoreArguments, V{"a"}),
              ::testing::ExitedWithCode(2), "invalid arguments called");
  // AllArguments and unknown codes are no count rules.
  EXPECT_EXIT(CheckArgumentCount(protocol::AllArguments, V{}), ::testing::ExitedWithCode(2),
              "invalid arguments called");
  EXPECT_EXIT(CheckArgumentCount(9, V{}), ::testing::ExitedWithCode(2), "invalid arguments called");
}

TEST(CheckSessionArgumentsTest, OnlyNamedArgumentsAreTested) {
  using V = std::vector<std::string>;
  CheckSessionArguments(protocol::NoArguments, V{"x"});
  CheckSessionArguments(protocol::OneArgument, V{"a/b/c", "not-a-session"});
  CheckSessionArguments(protocol::TwoArguments, V{"a/b/c", "d/e/f", "x"});
  CheckSessionArguments(protocol::ThreeArguments, V{"a/b/c", "d/e/f", "g/h/i"});
  CheckSessionArguments(protocol::AllArguments, V{"a/b/c", "d/e/f"});
}

TEST(CheckSessionArgumentsDeathTest, FirstBadSessionIsFatal) {
  using V = std::vector<std::string>;
  EXPECT_EXIT(CheckSessionArguments(protocol::AllArguments, V{"a/b/c", "a/b", "a//c"}),
              ::testing::ExitedWithCode(1), "invalid argument: a/b\"?\n");
  EXPECT_EXIT(CheckSessionArguments(protocol::TwoArguments, V{"a/b/c", "a/b/c/d"}),
              ::testing::ExitedWithCode(1), "invalid argument: a/b/c/d");
}

TEST(CheckSessionArgumentsDeathTest, RulesThatAreNoSessionRuleAreInternalErrors) {
  using V = std::vector<std::string>;
  for (int rule : {protocol::OneOrMoreArguments, protocol::TwoOrMoreArguments,
                   protocol::ThreeOrMoreArguments, 0}) {
    EXPECT_EXIT(CheckSessionArguments(rule, V{"a/b/c"}), ::testing::ExitedWithCode(2),
                "^invalid session arguments called")
        << rule;
  }
  // A rule naming more arguments than were given does not fit the command either.
  EXPECT_EXIT(CheckSessionArguments(protocol::TwoArguments, V{"a/b/c"}),
              ::testing::ExitedWithCode(2), "invalid session arguments called");
}

}  // namespace
}  // namespace vrex::cmdhelper
