#include "client/cli/option_set.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/cli/command.h"
#include "client/cli/tree_check.h"
#include "tests/support/internal_fail.h"

namespace vrex::cli {
namespace {

// Every value kind, bound the way catalog option objects are bound.
struct Values {
  bool all = false, quiet = false, yes = false;
  int32_t number = 0;
  uint32_t port = 0;
  std::string name;
  std::vector<std::string> tags;
  int64_t verbose = 0;

  // Comparing all members at once also catches a write to a target that the case did not name.
  bool operator==(const Values&) const = default;
};

// Makes a failed comparison readable. The brackets around each tag keep empty items visible: {"a",
// "", ""} prints as <a><><>.
std::ostream& operator<<(std::ostream& os, const Values& v) {
  os << "all=" << v.all << " quiet=" << v.quiet << " yes=" << v.yes << " number=" << v.number
     << " port=" << v.port << " name=" << v.name << " verbose=" << v.verbose << " tags=[";
  for (const auto& t : v.tags) os << "<" << t << ">";
  return os << "]";
}

// The set keeps pointers into `v`, so `v` must stay in place while the set is used. `yes` defaults
// to true so that "=false" has a visible effect, and `port` has no letter so that messages with
// the long name alone are covered.
void Register(OptionSet& set, Values& v) {
  set.AddBool(&v.all, "all", "a", false, "show all");
  set.AddBool(&v.quiet, "quiet", "q", false, "");
  set.AddBool(&v.yes, "yes", "", true, "");
  set.AddInt32(&v.number, "number", "n", 10, "");
  set.AddUint32(&v.port, "port", "", 0, "");
  set.AddString(&v.name, "name", "s", "anon", "");
  set.AddStringList(&v.tags, "tags", "t", {"x"}, "");
  set.AddCount(&v.verbose, "verbose", "v", "");
}

// Must agree with the defaults in Register; members left out here have the same default there as
// in Values.
Values Defaults() {
  Values v;
  v.yes = true;
  v.number = 10;
  v.name = "anon";
  v.tags = {"x"};
  return v;
}

TEST(OptionSetTest, RegistrationStoresDefaultsIntoTargets) {
  Values v;
  v.verbose = 9;  // a count always starts at 0
  // Old contents must be replaced by {"x"}, not kept in front of it.
  v.tags = {"stale"};
  OptionSet set;
  Register(set, v);
  EXPECT_EQ(v, Defaults());
  // Storing a default does not count as giving the option.
  EXPECT_FALSE(set.Changed("all"));
}

struct SyntaxCase {
  std::string name;
  std::vector<std::string> words;
  std::function<void(Values&)> expect;  // applied to the defaults
  std::vector<std::string> positional;
};

TEST(OptionSetTest, AcceptedSyntax) {
  // The rows pin down where a value comes from. "--all false" leaves "false" as an argument
  // because a switch never takes the next word, while "-n" does take "-2147483648" despite its
  // dash. For the count, "-vv" gives 2, "--verbose=5" sets 5 and the last "-v" makes 6.
  const std::vector<SyntaxCase> cases = {
      {"long with separate value", {"--number", "5"}, [](Values& v) { v.number = 5; }, {}},
      {"long with =", {"--number=-5"}, [](Values& v) { v.number = -5; }, {}},
      {"short with separate value", {"-n", "7"}, [](Values& v) { v.number = 7; }, {}},
      {"short with glued value", {"-n7"}, [](Values& v) { v.number = 7; }, {}},
      {"short with =", {"-n=7"}, [](Values& v) { v.number = 7; }, {}},
      {"int32 limits", {"-n", "-2147483648"}, [](Values& v) { v.number = INT32_MIN; }, {}},
      {"uint32 limit", {"--port=4294967295"}, [](Values& v) { v.port = UINT32_MAX; }, {}},
      {"combined switches", {"-aq"}, [](Values& v) { v.all = v.quiet = true; }, {}},
      {"switches then a glued value",
       {"-aqn3"},
       [](Values& v) { v.all = v.quiet = true, v.number = 3; },
       {}},
      {"switch =false",
       {"--yes=false", "-a=true"},
       [](Values& v) { v.yes = false, v.all = true; },
       {}},
      {"switch takes no separate value",
       {"--all", "false"},
       [](Values& v) { v.all = true; },
       {"false"}},
      {"string value may start with a dash",
       {"--name", "-x"},
       [](Values& v) { v.name = "-x"; },
       {}},
      {"empty string value", {"--name="}, [](Values& v) { v.name = ""; }, {}},
      {"count repeated in one word", {"-vvv"}, [](Values& v) { v.verbose = 3; }, {}},
      {"count in separate words", {"-v", "--verbose", "-v"}, [](Values& v) { v.verbose = 3; }, {}},
      {"explicit count sets, later ones add",
       {"-vv", "--verbose=5", "-v"},
       [](Values& v) { v.verbose = 6; },
       {}},
      {"list: first replaces default, later append",
       {"--tags", "a,b", "-t", "c"},
       [](Values& v) {
         // "a,b" removes the default "x"; the later "c" is added after it.
         v.tags = {"a", "b", "c"};
       },
       {}},
      {"list: quoted item keeps its comma",
       {"--tags=\"c,d\",e,\"say \"\"hi\"\"\""},
       [](Values& v) {
         // The comma inside quotes does not split, and a doubled quote inside a quoted item stands
         // for one.
         v.tags = {"c,d", "e", "say \"hi\""};
       },
       {}},
      {"list: empty value clears the default", {"--tags="}, [](Values& v) { v.tags = {}; }, {}},
      {"list: empty items kept",
       {"--tags=a,,"},
       [](Values& v) {
         // Two commas separate three items, the last two empty.
         v.tags = {"a", "", ""};
       },
       {}},
      {"options mixed with arguments",
       {"p1", "-a", "p2", "--number", "4", "p3"},
       [](Values& v) { v.all = true, v.number = 4; },
       {"p1", "p2", "p3"}},
      {"-- ends options",
       {"p1", "--", "--number", "-a", "--"},
       [](Values&) {},
       {"p1", "--number", "-a", "--"}},
      {"lone dash is an argument", {"-"}, [](Values&) {}, {"-"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Values v;
    OptionSet set;
    Register(set, v);
    auto positional = set.Parse(c.words);
    // Must stop the test on failure, because the result is dereferenced below.
    ASSERT_TRUE(positional.ok()) << positional.error().message();
    // Starting from the defaults, a row states only what its words change, and everything else is
    // checked to be untouched.
    Values want = Defaults();
    c.expect(want);
    EXPECT_EQ(v, want);
    EXPECT_EQ(*positional, c.positional);
  }
}

TEST(OptionSetTest, ErrorTexts) {
  // Messages name the part that failed: "--nosuch=3" reports only the key, and "-an" reports -n
  // because the switch before it was already consumed. For `port`, "-1" is a syntax error since
  // unsigned numbers take no sign, while 4294967296 is well formed but one above the limit.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--nosuch"}, "unknown flag: --nosuch"},
      {{"--nosuch=3"}, "unknown flag: --nosuch"},
      {{"-x"}, "unknown shorthand flag: 'x' in -x"},
      {{"-axq"}, "unknown shorthand flag: 'x' in -xq"},
      {{"---x"}, "bad flag syntax: ---x"},
      {{"--=x"}, "bad flag syntax: --=x"},
      {{"--number"}, "flag needs an argument: --number"},
      {{"-an"}, "flag needs an argument: 'n' in -n"},
      {{"--number", "2147483648"},
       "invalid argument \"2147483648\" for \"-n, --number\" flag: parsing \"2147483648\": value "
       "out of range"},
      {{"-n=-2147483649"},
       "invalid argument \"-2147483649\" for \"-n, --number\" flag: parsing \"-2147483649\": value "
       "out of range"},
      {{"--number=12abc"},
       "invalid argument \"12abc\" for \"-n, --number\" flag: parsing \"12abc\": invalid syntax"},
      {{"--number="},
       "invalid argument \"\" for \"-n, --number\" flag: parsing \"\": invalid syntax"},
      {{"--number", " 1"},
       "invalid argument \" 1\" for \"-n, --number\" flag: parsing \" 1\": invalid syntax"},
      {{"--port=-1"},
       "invalid argument \"-1\" for \"--port\" flag: parsing \"-1\": invalid syntax"},
      {{"--port=4294967296"},
       "invalid argument \"4294967296\" for \"--port\" flag: parsing \"4294967296\": value out of "
       "range"},
      {{"--verbose=99999999999999999999"},
       "invalid argument \"99999999999999999999\" for \"-v, --verbose\" flag: parsing "
       "\"99999999999999999999\": value out of range"},
      {{"--all=maybe"},
       "invalid argument \"maybe\" for \"-a, --all\" flag: parsing \"maybe\": invalid syntax"},
      {{"--tags", "a\"b"},
       "invalid argument \"a\\\"b\" for \"-t, --tags\" flag: bare \" in non-quoted-field"},
      {{"--tags", "\"a\"b"},
       "invalid argument \"\\\"a\\\"b\" for \"-t, --tags\" flag: extraneous or missing \" in "
       "quoted-field"},
      {{"--tags", "\"open"},
       "invalid argument \"\\\"open\" for \"-t, --tags\" flag: extraneous or missing \" in "
       "quoted-field"},
  };
  for (const auto& [words, message] : cases) {
    SCOPED_TRACE(words[0]);
    Values v;
    OptionSet set;
    Register(set, v);
    auto positional = set.Parse(words);
    // error() is read next, so an unexpected success must end the test here.
    ASSERT_FALSE(positional.ok());
    EXPECT_EQ(positional.error().message(), message);
  }
}

TEST(OptionSetTest, UnknownOptionNamesWhatTheParseStoppedAt) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--nosuch=3", "--other"}, "--nosuch"},
      {{"-axq"}, "-x"},
      {{"x", "--", "--nosuch"}, ""},  // an argument
      {{"--number"}, ""},             // known, only its value is missing
      {{"--number=x", "--nosuch"}, ""},
  };
  for (const auto& [words, option] : cases) {
    SCOPED_TRACE(words[0]);
    Values v;
    OptionSet set;
    Register(set, v);
    (void)set.Parse({"--nosuch"});
    (void)set.Parse(words);
    EXPECT_EQ(set.UnknownOption(), option);
  }
}

// Registration takes anything; the check of the finished tree names the first defect, in a
// command at any depth, as an internal error (exit status 2 at the top).
TEST(OptionSetTest, DefectiveRegistrationIsAnInternalError) {
  struct Registered {
    const char* name;
    const char* letter;
  };
  const struct {
    std::vector<Registered> options;    // of "vrex ban ip"; "ban" has "--all" and "-a"
    std::vector<const char*> commands;  // more children of "vrex ban"
    std::string message;                // empty: no defect
  } cases[] = {
      {{{"all", "a"}, {"any", ""}}, {"list"}, ""},
      {{{"all", "a"}, {"all", ""}}, {}, "option --all registered twice"},
      {{{"all", "a"}, {"any", "a"}}, {}, "one-letter name -a of --any already in use"},
      {{{"", ""}}, {}, "invalid option name \"\""},
      {{{"-all", ""}}, {}, "invalid option name \"-all\""},
      {{{"a=b", ""}}, {}, "invalid option name \"a=b\""},
      {{{"all b", ""}}, {}, "invalid option name \"all b\""},
      {{{"all", "ab"}}, {}, "invalid one-letter name \"ab\" of --all"},
      {{{"all", "-"}}, {}, "invalid one-letter name \"-\" of --all"},
      {{{"all", "="}}, {}, "invalid one-letter name \"=\" of --all"},
      {{}, {"list", "ip"}, "command \"ip\" registered twice under \"vrex ban\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    bool flag = false;
    Command root("vrex", "");
    Command& ban = root.AddCommand(std::make_unique<Command>("ban", ""));
    ban.Options().AddBool(&flag, "all", "a", false, "");
    Command& ip = ban.AddCommand(std::make_unique<Command>("ip", ""));
    for (const Registered& o : c.options) ip.Options().AddBool(&flag, o.name, o.letter, false, "");
    for (const char* name : c.commands) ban.AddCommand(std::make_unique<Command>(name, ""));
    EXPECT_TRUE(testing::IsOkOrInternalFail(CheckCommandTree(root), c.message));
  }
}

}  // namespace
}  // namespace vrex::cli
