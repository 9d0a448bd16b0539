/*
 * Runs tables of word pairs through EditDistance and of typed words through Suggestions. Each loop
 * uses EXPECT with the words in the message, so a failing row is named and the rows after it still
 * run.
 */
#include "client/cli/suggestions.h"

#include <gtest/gtest.h>

namespace vrex::cli {
namespace {

TEST(SuggestionsTest, EditDistance) {
  const struct {
    std::string_view a, b;
    // The pair "ca" and "abc" expects 3: swapping to "ac" and then putting "b" between the two
    // would take 2, so letters that were swapped may not be edited apart again.
    size_t distance;
  } cases[] = {
      {"", "", 0},           {"ps", "ps", 0},
      {"", "ps", 2},         {"pz", "ps", 1},
      {"sp", "ps", 1},       {"p", "ps", 1},
      {"pss", "ps", 1},      {"lgoin", "login", 1},
      {"loign", "login", 1}, {"dataste", "dataset", 1},
      {"ca", "abc", 3},      {"kitten", "sitting", 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EditDistance(c.a, c.b), c.distance) << c.a << " " << c.b;
    // An insertion one way is a deletion the other way, so the distance must not depend on the
    // argument order.
    EXPECT_EQ(EditDistance(c.b, c.a), c.distance) << c.b << " " << c.a;
  }
}

TEST(SuggestionsTest, CloseNamesAndPrefixesClosestFirst) {
  // The commands of a level-4 user, in help order.
  const std::vector<std::string> names = {
      "command", "conf",   "credit", "dataset", "diff",    "events",  "help",  "info", "inspect",
      "login",   "logout", "logs",   "memo",    "model",   "ps",      "pull",  "rm",   "run",
      "status",  "stop",   "submit", "teams",   "testrun", "version", "whoami"};
  const struct {
    std::string_view typed;
    std::vector<std::string> suggested;
  } cases[] = {
      {"pz", {"ps"}},  // "rm" would replace both letters
      {"lgo", {"logs"}},
      {"lo", {"login", "logout", "logs"}},  // prefixes first
      {"datset", {"dataset"}},
      {"dat", {"dataset"}},  // a prefix, however far
      {"stauts", {"status"}},
      {"whomai", {"whoami"}},
      {"tesrun", {"testrun"}},
      {"rn", {"rm", "run"}},
      {"ps", {}},  // never the word itself
      {"xyzzy", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Suggestions(c.typed, names), c.suggested) << c.typed;
  }
  // "status", "stop" and "submit" all start with "s"; the limit of 2 cuts the last in list order.
  EXPECT_EQ(Suggestions("s", names, 2), (std::vector<std::string>{"status", "stop"}));
}

}  // namespace
}  // namespace vrex::cli
