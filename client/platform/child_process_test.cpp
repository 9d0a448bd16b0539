// Running a program to see that it starts: how each ending reads, and that the child can neither
// wait for input nor keep the caller waiting past the bound.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/platform/child_process.h"

namespace vrex::platform {
namespace {

TEST(RunQuietlyTest, EndingsAndTheirTexts) {
  struct Case {
    std::string name;
    std::string program;
    std::vector<std::string> arguments;
    std::string error;  // empty: it ended well
  };
  const std::vector<Case> cases = {
      {"ends well", "/bin/true", {}, ""},
      // Standard input is empty: a program that reads it to its end is not kept waiting.
      {"reads its input", "/bin/cat", {}, ""},
      {"exit status", "/bin/sh", {"-c", "exit 3"}, "exit status 3"},
      {"killed", "/bin/sh", {"-c", "kill -SEGV $$"}, "signal: 11"},
      {"missing",
       "/nonexistent/program",
       {},
       "fork/exec /nonexistent/program: No such file or directory"},
      {"too slow", "/bin/sleep", {"600"}, "still running after 1 s"},
  };
  for (const Case& c : cases) {
    Status ran = RunQuietly(c.program, c.arguments, std::chrono::seconds(1));
    if (c.error.empty()) {
      EXPECT_TRUE(ran.ok()) << c.name << ": " << ran.error().message();
    } else {
      ASSERT_FALSE(ran.ok()) << c.name;
      EXPECT_EQ(ran.error().message(), c.error) << c.name;
    }
  }
}

}  // namespace
}  // namespace vrex::platform
