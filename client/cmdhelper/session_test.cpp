/*
 * Pins down the session-name form and the two rule checks by direct calls on short argument lists.
 * The accepting tests look at ok() alone, while the refusing ones go through ExpectError, which
 * also compares kind and message. That keeps apart kInternal, for a rule that does not fit, and
 * kFailed, for a name the user typed wrongly.
 */
#include "client/cmdhelper/session.h"

#include <gtest/gtest.h>

namespace vrex::cmdhelper {
namespace {

TEST(CheckValidSessionTest, ThreeNonEmptyPartsOnly) {
  // The refused texts break the form in different ways: too few parts ("a/b", "abc"), too many
  // ("a/b/c/d"), or an empty part at the start, middle or end. "//" has the right number of parts,
  // all empty.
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
  EXPECT_TRUE(CheckArgumentCount(protocol::NoArguments, V{}).ok());
  EXPECT_TRUE(CheckArgumentCount(protocol::OneArgument, V{"a"}).ok());
  EXPECT_TRUE(CheckArgumentCount(protocol::OneOrMoreArguments, V{"a", "b", "c"}).ok());
  EXPECT_TRUE(CheckArgumentCount(protocol::TwoArguments, V{"a", "b"}).ok());
  // Two is the smallest count this rule takes; one is refused in the next test.
  EXPECT_TRUE(CheckArgumentCount(protocol::TwoOrMoreArguments, V{"a", "b"}).ok());
  EXPECT_TRUE(CheckArgumentCount(protocol::ThreeArguments, V{"a", "b", "c"}).ok());
  EXPECT_TRUE(CheckArgumentCount(protocol::ThreeOrMoreArguments, V{"a", "b", "c", "d"}).ok());
}

// The error of a check: its kind and message.
void ExpectError(const Status& status, ErrorKind kind, const std::string& message) {
  // Stops here on an Ok status, which has no error to read; only this helper returns, the calling
  // test goes on.
  ASSERT_FALSE(status.ok()) << message;
  EXPECT_EQ(status.error().kind(), kind) << message;
  EXPECT_EQ(status.error().message(), message);
}

TEST(CheckArgumentCountTest, DisagreementIsInternalError) {
  using V = std::vector<std::string>;
  const std::string message = "invalid arguments called";
  ExpectError(CheckArgumentCount(protocol::NoArguments, V{"a"}), ErrorKind::kInternal, message);
  ExpectError(CheckArgumentCount(protocol::TwoOrMoreArguments, V{"a"}), ErrorKind::kInternal,
              message);
  // AllArguments and unknown codes are no count rules.
  ExpectError(CheckArgumentCount(protocol::AllArguments, V{}), ErrorKind::kInternal, message);
  ExpectError(CheckArgumentCount(9, V{}), ErrorKind::kInternal, message);
}

TEST(CheckSessionArgumentsTest, OnlyNamedArgumentsAreTested) {
  using V = std::vector<std::string>;
  EXPECT_TRUE(CheckSessionArguments(protocol::NoArguments, V{"x"}).ok());
  // The malformed second argument passes because the rule names the first alone.
  EXPECT_TRUE(CheckSessionArguments(protocol::OneArgument, V{"a/b/c", "not-a-session"}).ok());
  EXPECT_TRUE(CheckSessionArguments(protocol::TwoArguments, V{"a/b/c", "d/e/f", "x"}).ok());
  EXPECT_TRUE(CheckSessionArguments(protocol::ThreeArguments, V{"a/b/c", "d/e/f", "g/h/i"}).ok());
  EXPECT_TRUE(CheckSessionArguments(protocol::AllArguments, V{"a/b/c", "d/e/f"}).ok());
}

TEST(CheckSessionArgumentsTest, FirstBadSessionIsRefused) {
  using V = std::vector<std::string>;
  // Both "a/b" and "a//c" are bad; the message shows that testing stops at the first.
  ExpectError(CheckSessionArguments(protocol::AllArguments, V{"a/b/c", "a/b", "a//c"}),
              ErrorKind::kFailed, "invalid argument: a/b");
  ExpectError(CheckSessionArguments(protocol::TwoArguments, V{"a/b/c", "a/b/c/d"}),
              ErrorKind::kFailed, "invalid argument: a/b/c/d");
}

TEST(CheckSessionArgumentsTest, RulesThatAreNoSessionRuleAreInternalErrors) {
  using V = std::vector<std::string>;
  const std::string message = "invalid session arguments called";
  for (int rule : {protocol::OneOrMoreArguments, protocol::TwoOrMoreArguments,
                   protocol::ThreeOrMoreArguments, 0}) {
    // The expected message is the same for the four codes, so the trace tells which one failed.
    SCOPED_TRACE(rule);
    ExpectError(CheckSessionArguments(rule, V{"a/b/c"}), ErrorKind::kInternal, message);
  }
  // A rule naming more arguments than were given does not fit the command either.
  ExpectError(CheckSessionArguments(protocol::TwoArguments, V{"a/b/c"}), ErrorKind::kInternal,
              message);
}

}  // namespace
}  // namespace vrex::cmdhelper
