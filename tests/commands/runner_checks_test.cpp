// Refusals before anything is sent: the runners' argument counts (runner errors with the usage),
// the tests of argument contents and the session-name and option rules. The service must record
// nothing at all.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/support/fake_front.h"
#include "tests/support/logged_in.h"

namespace vrex::testing {
namespace {

// Feeds wrong command lines to the client and checks that each ends with status 1, an empty
// standard output and the right error text, while the service records no contact. The tables are
// lists of Refusal values, mostly made by Usage for argument counts and by Fatal for contents and
// options. ExpectRefusedWithoutContact runs them in turn against one front. The front has both
// calls scripted without steps, so a request that did slip out would be recorded and fail the
// case.
const char* const kAnyAnswer = R"({"calls": {"ExecuteInteractive": [], "Internal": []}})";

// A case fills exactly one of the two error texts: err_start decides which check is made, and with
// both empty the search for err_has would match anything.
struct Refusal {
  std::vector<std::string> args;
  std::string err_start;  // standard error starts with this (a runner or parser error)...
  std::string err_has;    // ...or holds this (a fatal line)
  // The level stored in the login the command runs with; the options a command accepts depend on
  // it.
  int level = 0;
};

// Leaves err_has empty, so the error has to stand at the very start of standard error, with no log
// line before it.
Refusal Usage(std::vector<std::string> args, std::string text, std::string use_line) {
  return {std::move(args), RunnerErrorStart(text, use_line), "", 0};
}
// Leaves err_start empty, so the fatal line may stand anywhere, for instance after other log
// lines.
Refusal Fatal(std::vector<std::string> args, std::string text, int level = 0) {
  return {std::move(args), "", FatalLine(text), level};
}

void ExpectRefusedWithoutContact(const std::vector<Refusal>& cases) {
  FakeFront front(kAnyAnswer);
  // Most cases have level 0 and share this login. Another level gets a login of its own, a
  // temporary that lives until its Run has returned.
  const LoggedIn level0({.level = 0, .address = front.address(), .ca_pem = front.ca_pem()});
  for (const Refusal& c : cases) {
    SCOPED_TRACE(nlohmann::json(c.args).dump());
    ProcessResult r =
        c.level == 0
            ? level0.Run(c.args)
            : LoggedIn({.level = c.level, .address = front.address(), .ca_pem = front.ca_pem()})
                  .Run(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    if (!c.err_start.empty()) {
      // Searching backwards from position 0 can only match at position 0, which makes this a test
      // of the prefix.
      EXPECT_EQ(r.err.rfind(c.err_start, 0), 0u) << r.err;
    } else {
      EXPECT_NE(r.err.find(c.err_has), std::string::npos) << r.err;
    }
    // The streamed part is evaluated only when the check fails, and then there is at least one
    // record, so front() is never called on an empty list.
    EXPECT_TRUE(front.Records().empty()) << front.Records().front().dump();
  }
}

TEST(RunnerChecksTest, WrongArgumentCountsAreRunnerErrorsWithTheUsage) {
  // The cases go wrong in both directions: "stop" has too few arguments, "ps extra" too many. The
  // usage line is part of the comparison, so a changed synopsis has to be changed here as well.
  ExpectRefusedWithoutContact({
      Usage({"stop"}, "need SESSION argument(s)", "vrex stop [options] SESSION [SESSION...]"),
      Usage({"ps", "extra"}, "unknown argument(s)", "vrex ps [options]"),
      Usage({"publish", "s/c/1", "ckpt", "8080", "extra"},
            "need SESSION, CHECKPOINT and PORT arguments",
            "vrex publish [options] SESSION CHECKPOINT PORT"),
      Usage({"exec", "a/b/c"}, "need SESSION and ARGS arguments",
            "vrex exec [options] SESSION [ARGS]..."),
      Usage({"model", "cleanup", "a/b/c", "loss"}, "need SESSION, CRITERION and ORDER arguments",
            "vrex model cleanup [options] SESSION CRITERION ORDER"),
      Usage({"ban", "ip", "add"}, "need IP argument(s)", "vrex ban ip add [options] IP[~IP]"),
      Usage({"permission", "rm"}, "need a USERNAME argument",
            "vrex permission rm [options] USERNAME [USERNAME...]"),
      Usage({"teams", "x"}, "unknown argument(s)", "vrex teams"),
      Usage({"dataset", "search"}, "need PATTERN argument",
            "vrex dataset search [options] PATTERN"),
      // The count comes before the timeout box.
      Usage({"automl", "agentlogs"}, "need a AGENT argument",
            "vrex automl agentlogs [options] AGENT"),
      Usage({"logs", "a/b/c", "d/e/f"}, "need a SESSION argument", "vrex logs [options] SESSION"),
      // Commands whose work comes later check their counts already.
      Usage({"plot"}, "need SESSION argument(s)", "vrex plot [options] SESSION [SESSION...]"),
      Usage({"testrun", "x"}, "unknown argument(s)", "vrex testrun [options]"),
      Usage({"run", "x"}, "unknown argument(s)", "vrex run [options]"),
      Usage({"automl", "rerun"}, "need a SESSION argument", "vrex automl rerun [options] SESSION"),
      Usage({"submit", "a/b/c"}, "need SESSION and CHECKPOINT arguments",
            "vrex submit [options] SESSION CHECKPOINT"),
      Usage({"dataset", "push", "ds"}, "need DATASET and LOCALPATH arguments",
            "vrex dataset push [options] DATASET LOCALPATH"),
      Usage({"model", "pull", "a/b/c", "out"},
            "need SESSION, CHECKPOINT, [CHECKPOINT...] and LOCALPATH arguments",
            "vrex model pull [options] SESSION CHECKPOINT [CHECKPOINT...] LOCALPATH"),
      Usage({"download", "a/b/c"}, "need SESSION and LOCALPATH arguments",
            "vrex download [options] SESSION LOCALPATH"),
  });
}

TEST(RunnerChecksTest, ArgumentContentsAreTestedBeforeTheRequestLeaves) {
  // In several cases a valid argument precedes the bad one, as "bob" does "b c": the whole list
  // has to be tested before the first request, or half of the work would already be done. The
  // session names cover an empty part in "a//c", one part too many in "a/b/c/d" and one too few in
  // "a/b".
  ExpectRefusedWithoutContact({
      // The account of the stored login is "alice".
      Fatal({"permission", "add", "alice"}, "invalid USERNAME argument"),
      Fatal({"permission", "add", "bob", "b c"}, "invalid USERNAME argument"),
      Fatal({"permission", "rm", ""}, "invalid USERNAME argument"),
      Fatal({"ban", "user", "add", "bob", "a b"}, "invalid USERNAME argument"),
      Fatal({"ban", "allocation", "rm", "x\ty"}, "invalid USERNAME argument"),
      Fatal({"ban", "ip", "add", "1.2.3.4", "5.6.7.8 "}, "invalid IP argument"),
      Fatal({"stop", "a/b/c", "a//c"}, "invalid argument: a//c"),
      Fatal({"rm", "a/b/c/d"}, "invalid argument: a/b/c/d"),
      Fatal({"diff", "a/b/c", "a/b"}, "invalid argument: a/b"),
      Fatal({"memo", "a/b", "note"}, "invalid argument: a/b"),
      Fatal({"logs", "--hide-client-log", "a/b"}, "invalid argument: a/b"),
  });
}

TEST(RunnerChecksTest, OptionRulesOfTheCatalogAreEnforcedBeforeSending) {
  // The level changes the outcome: at level 0 a doubled -v on ps is understood and then refused,
  // while at level 3 ps does not know -v at all. That error comes from the option parser, with its
  // own "Error:" form and the usage, so the case is written out instead of using a helper.
  ExpectRefusedWithoutContact({
      Fatal({"ps", "-vv"}, "you are not allowed to use this option: --verbose"),
      Fatal({"status", "-vvv"}, "you are not allowed to use this option: --verbose"),
      Fatal({"status", "-vv"}, "you are not allowed to use this option: --verbose", 3),
      Fatal({"fork", "a/b/c", "--cpus", "57"}, "invalid value for --cpus option"),
      {{"ps", "-v"},
       "Error: unknown shorthand flag: 'v' in -v\nUsage:\n  vrex ps [options]\n",
       "",
       3},
  });
}

}  // namespace
}  // namespace vrex::testing
