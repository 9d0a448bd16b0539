// The catalog's consistency rules: each rule broken once on a small catalog, with its message.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>

#include "protocol/catalog.h"
#include "protocol/catalog_builder.h"
#include "tests/support/internal_fail.h"

namespace vrex::protocol {
namespace {

// Yields k + 1 levels, so UpTo(2) is {0, 1, 2} and UpTo(0) is {0}. `k` must stay below 255, since
// a uint8_t counter can't exceed that value to end the loop.
SetUint8 UpTo(uint8_t k) {
  std::vector<uint8_t> v;
  for (uint8_t i = 0; i <= k; ++i) v.push_back(i);
  return NewSetUint8(v);
}

// Leaves the option map empty; Put adds the options afterwards.
ArgumentsAndFlags Entry(MatchedFunctionType function, NumberOfArgumentsType arguments,
                        NumberOfArgumentsType sessionArguments, SetUint8 levels) {
  ArgumentsAndFlags e;
  e.Function = function;
  e.NumberOfArguments = arguments;
  e.NumberOfSessionArguments = sessionArguments;
  e.RequiredLevels = std::move(levels);
  return e;
}

// Adds the option, or replaces the one already stored under `key`. The key is passed apart from
// the long name in `args`, so that a case can make the two differ.
template <typename K, typename... Args>
void Put(ArgumentsAndFlags& entry, const std::string& key, Args&&... args) {
  entry.Flags[key] = std::make_unique<K>(std::forward<Args>(args)...);
}

// A small catalog that passes every rule, with one option of each kind that has its own rule and
// several options without a one-letter name.
Catalog SmallCatalog() {
  Catalog c;
  c["dataset"] = Entry(FunctionNone, NoArguments, NoArguments, UpTo(4));
  c["dataset push"] = Entry(FunctionUploadDataset, TwoArguments, NoArguments, UpTo(3));
  c["dataset pull"] = Entry(FunctionDownloadFiles, TwoArguments, NoArguments, UpTo(2));
  // AllArguments is legal as the session rule; rule 3 bars it only as the argument rule.
  c["rm"] = Entry(FunctionExecuteInteractive, OneOrMoreArguments, AllArguments, UpTo(4));
  c["model pull"] = Entry(FunctionDownloadFiles, ThreeOrMoreArguments, OneArgument, UpTo(4));
  // {0} is the smallest level set that passes, because 0 has to be a member.
  c["teams"] = Entry(FunctionInternal, NoArguments, NoArguments, UpTo(0));

  // `ps` refers to the element inside the map, so the Put calls below change the catalog itself
  // and not a copy.
  auto& ps = c["ps"] = Entry(FunctionExecuteInteractive, NoArguments, NoArguments, UpTo(4));
  Put<FlagBool>(ps, "all", "all", "a", "", UpTo(4), false);
  Put<FlagBool>(ps, "size", "size", "", "", UpTo(4), false);
  Put<FlagUint32>(ps, "since", "since", "", "", UpTo(4), 0u);
  // Covers what count tables may contain: count 2 is skipped, as keys may have gaps, and count 4
  // has an empty level set, which passes because count sets need not hold 0.
  Put<FlagCount>(ps, "verbose", "verbose", "v", "", UpTo(2), 0,
                 FlagCount::CountLevels{{1, UpTo(2)}, {3, UpTo(0)}, {4, SetUint8()}});

  auto& run = c["run"] = Entry(FunctionRun, NoArguments, NoArguments, UpTo(4));
  Put<FlagUint32Range>(run, "cpus", "cpus", "c", "", UpTo(4), 2u, 1u, 56u);
  // The default -1 equals the minimum, so this option passes only while the lower bound is
  // inclusive.
  Put<FlagInt32Range>(run, "gpus", "gpus", "g", "", UpTo(4), -1, -1, 8);
  // The empty default is valid only because the empty text is listed among the choices.
  Put<FlagStringChoice>(run, "gpu-model", "gpu-model", "", "", UpTo(2), "",
                        NewSetString({"", "P40", "V100"}));
  Put<FlagString>(run, "memory", "memory", "", "", UpTo(4), "24G");
  // Uses the letter "v" just as `ps` does; letters have to be unique within one command only.
  Put<FlagBool>(run, "verbose", "verbose", "v", "", UpTo(2), false);
  return c;
}

// One defect and its expected report. `name` becomes part of the test's name, so it must be unique
// and made of letters, digits or underscores; `breakIt` edits a valid catalog in place; `message`
// is the complete text, not a fragment.
struct BrokenCase {
  const char* name;
  std::function<void(Catalog&)> breakIt;
  const char* message;
};

// Each case starts from a catalog that passes, so the rule named in its message must be the first
// one its change breaks. Cases with two defects pin down the order of the rules.
const BrokenCase kBrokenCases[] = {
    // Rule 1: execution kind 1..6.
    {"function7", [](Catalog& c) { c["ps"].Function = 7; }, "invalid function in 'ps' subcommand"},
    {"function0", [](Catalog& c) { c["teams"].Function = 0; },
     "invalid function in 'teams' subcommand"},
    // Rules 2 and 3: argument rule at least the session rule, and never "all arguments".
    {"sessionAboveArguments",
     [](Catalog& c) {
       // Both fields are set so that the argument code lies below the session code, which is the
       // first half of the condition in CheckEntry. The next case covers the other half, which
       // gives the same message.
       c["rm"].NumberOfArguments = OneArgument;
       c["rm"].NumberOfSessionArguments = TwoArguments;
     },
     "invalid number of arguments in 'rm' subcommand"},
    {"argumentsAll",
     [](Catalog& c) {
       // Only this line changes the entry; the session rule below is already NoArguments in
       // SmallCatalog.
       c["teams"].NumberOfArguments = AllArguments;
       c["teams"].NumberOfSessionArguments = NoArguments;
     },
     "invalid number of arguments in 'teams' subcommand"},
    // Rule 4: the open-ended codes are no session rule.
    {"sessionOneOrMore", [](Catalog& c) { c["rm"].NumberOfSessionArguments = OneOrMoreArguments; },
     "invalid number of session arguments in 'rm' subcommand"},
    {"sessionTwoOrMore",
     [](Catalog& c) {
       // Restates the value from SmallCatalog. The argument code must not fall below the session
       // code here, or the previous rule would fail first with a different message.
       c["model pull"].NumberOfArguments = ThreeOrMoreArguments;
       c["model pull"].NumberOfSessionArguments = TwoOrMoreArguments;
     },
     "invalid number of session arguments in 'model pull' subcommand"},
    {"sessionThreeOrMore",
     [](Catalog& c) { c["model pull"].NumberOfSessionArguments = ThreeOrMoreArguments; },
     "invalid number of session arguments in 'model pull' subcommand"},
    // Rules 5 and 6: levels present, holding 0, without a gap.
    {"levelsAbsent", [](Catalog& c) { c["dataset"].RequiredLevels.reset(); },
     "invalid required level in 'dataset' subcommand"},
    {"levelsWithoutZero",
     [](Catalog& c) {
       // The members follow each other without a gap, so it is the missing 0 that gets this set
       // rejected.
       c["dataset"].RequiredLevels = NewSetUint8({1, 2});
     },
     "invalid required level in 'dataset' subcommand"},
    {"levelsEmpty", [](Catalog& c) { c["dataset"].RequiredLevels = SetUint8(); },
     "invalid required level in 'dataset' subcommand"},
    {"levelsWithGap",
     [](Catalog& c) {
       // Level 0 is present, which leaves the gap to be found: index 1 holds 2.
       c["dataset"].RequiredLevels = NewSetUint8({0, 2});
     },
     "invalid required level in 'dataset' subcommand"},
    // Rule 7: only "dataset push" is carried by the dataset upload.
    {"uploadOnOtherPath", [](Catalog& c) { c["dataset pull"].Function = FunctionUploadDataset; },
     "invalid function in 'dataset pull' subcommand"},
    // Rule 5 comes before rule 7.
    {"levelsBeforeUploadPath",
     [](Catalog& c) {
       // Two defects at once. The level set {1} is examined before the path of an upload command,
       // so the upload defect goes unreported.
       c["dataset pull"].Function = FunctionUploadDataset;
       c["dataset pull"].RequiredLevels = NewSetUint8({1});
     },
     "invalid required level in 'dataset pull' subcommand"},
    // Rule 8.1: key equals the long name, long name of two bytes or more, short of one or none.
    {"keyDiffersFromLongName",
     [](Catalog& c) { Put<FlagBool>(c["run"], "verbose", "verbos", "v", "", UpTo(2), false); },
     "invalid long/short flag 'verbose' in 'run' subcommand"},
    {"longNameOneByte",
     [](Catalog& c) { Put<FlagBool>(c["run"], "x", "x", "", "", UpTo(2), false); },
     "invalid long/short flag 'x' in 'run' subcommand"},
    {"shortNameTwoBytes",
     [](Catalog& c) { Put<FlagBool>(c["run"], "verbose", "verbose", "vv", "", UpTo(2), false); },
     "invalid long/short flag 'verbose' in 'run' subcommand"},
    {"optionMissing", [](Catalog& c) { c["run"].Flags["memory"].reset(); },
     "invalid long/short flag 'memory' in 'run' subcommand"},
    // Rule 8.2: one-letter names unique within a command (names the letter).
    {"duplicatedShortName",
     [](Catalog& c) { Put<FlagBool>(c["ps"], "quiet", "quiet", "a", "", UpTo(2), false); },
     "duplicated short flag 'a' in 'ps' subcommand"},
    // Rules 8.3 and 8.4: option levels present, holding 0, without a gap.
    {"optionLevelsAbsent",
     [](Catalog& c) {
       // Without a level set GetRequiredLevels() returns nullptr, so this case exercises the null
       // test in IsLevelSetValid.
       Put<FlagBool>(c["run"], "verbose", "verbose", "v", "", std::nullopt, false);
     },
     "invalid required level in flag 'verbose' in 'run' subcommand"},
    {"optionLevelsWithoutZero",
     [](Catalog& c) {
       Put<FlagBool>(c["run"], "verbose", "verbose", "v", "", NewSetUint8({1, 2}), false);
     },
     "invalid required level in flag 'verbose' in 'run' subcommand"},
    {"optionLevelsWithGap",
     [](Catalog& c) {
       // Indexes 0 and 1 match and index 2 holds 3, so the gap shows up only at the end of the
       // set.
       Put<FlagBool>(c["run"], "verbose", "verbose", "v", "", NewSetUint8({0, 1, 3}), false);
     },
     "invalid required level in flag 'verbose' in 'run' subcommand"},
    // Rule 8.5: count keys at least 1; count level sets without a gap.
    {"countKeyZero",
     [](Catalog& c) {
       // Key 0 is the sole defect: both level sets are valid, and so is key 1.
       Put<FlagCount>(c["ps"], "verbose", "verbose", "v", "", UpTo(2), 0,
                      FlagCount::CountLevels{{0, UpTo(2)}, {1, UpTo(2)}});
     },
     "invalid key in count required level in flag 'verbose' in 'ps' subcommand"},
    {"countKeyNegative",
     [](Catalog& c) {
       // The key type is signed, so a negative count can be stored and has to be refused as well.
       Put<FlagCount>(c["ps"], "verbose", "verbose", "v", "", UpTo(2), 0,
                      FlagCount::CountLevels{{-1, UpTo(2)}});
     },
     "invalid key in count required level in flag 'verbose' in 'ps' subcommand"},
    {"countLevelsWithoutZero",
     [](Catalog& c) {
       // {1, 2} fails at index 0, where 1 is found. An empty set in its place would pass, as count
       // 4 of `ps` in SmallCatalog does.
       Put<FlagCount>(c["ps"], "verbose", "verbose", "v", "", UpTo(2), 0,
                      FlagCount::CountLevels{{1, UpTo(2)}, {2, NewSetUint8({1, 2})}});
     },
     "invalid value in count required level in flag 'verbose' in 'ps' subcommand"},
    // Rules 8.6 to 8.8: the default lies inside the bounds / among the choices.
    {"int32DefaultBelowMin",
     [](Catalog& c) { Put<FlagInt32Range>(c["run"], "gpus", "gpus", "g", "", UpTo(4), -2, -1, 8); },
     "invalid default value in flag 'gpus' in 'run' subcommand"},
    {"int32DefaultAboveMax",
     [](Catalog& c) { Put<FlagInt32Range>(c["run"], "gpus", "gpus", "g", "", UpTo(4), 9, -1, 8); },
     "invalid default value in flag 'gpus' in 'run' subcommand"},
    {"uint32DefaultBelowMin",
     [](Catalog& c) {
       // 0 is an ordinary uint32_t but lies below the minimum 1, so it can't stand for "not set"
       // here.
       Put<FlagUint32Range>(c["run"], "cpus", "cpus", "c", "", UpTo(4), 0u, 1u, 56u);
     },
     "invalid default value in flag 'cpus' in 'run' subcommand"},
    {"uint32DefaultLargest",
     [](Catalog& c) {
       // 4294967295 has the same bits as the int32_t value -1. Compared as unsigned it is simply
       // far above the maximum 8.
       Put<FlagUint32Range>(c["run"], "cpus", "cpus", "c", "", UpTo(4),
                            std::numeric_limits<uint32_t>::max(), 0u, 8u);
     },
     "invalid default value in flag 'cpus' in 'run' subcommand"},
    {"choiceDefaultNotAChoice",
     [](Catalog& c) {
       // "p40" differs from the choice "P40" in case alone, which is enough for the exact
       // comparison to refuse it.
       Put<FlagStringChoice>(c["run"], "gpu-model", "gpu-model", "", "", UpTo(2), "p40",
                             NewSetString({"", "P40", "V100"}));
     },
     "invalid default value in flag 'gpu-model' in 'run' subcommand"},
    // Within one option the name rule comes before the level rule.
    {"nameBeforeLevels",
     [](Catalog& c) {
       // "vv" breaks the name rule and {2} the level rule; the expected message belongs to the
       // name.
       Put<FlagBool>(c["run"], "verbose", "verbose", "vv", "", NewSetUint8({2}), false);
     },
     "invalid long/short flag 'verbose' in 'run' subcommand"},
};

class BrokenCatalogTest : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenCatalogTest, FirstFailingRuleIsReported) {
  // Built anew for each case because breakIt changes it in place, and a defect must not carry over
  // to the next case.
  Catalog catalog = SmallCatalog();
  GetParam().breakIt(catalog);
  // The whole text is compared, so a report that names the wrong command, option or rule fails
  // too. A catalog that passes by mistake yields std::nullopt and fails as well.
  EXPECT_EQ(CheckDataIntegrity(catalog), std::optional<std::string>(GetParam().message));
}

INSTANTIATE_TEST_SUITE_P(Rules, BrokenCatalogTest, ::testing::ValuesIn(kBrokenCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The broken cases depend on this test: if SmallCatalog() had a defect of its own, that defect
// could be reported in place of the intended one.
TEST(IntegrityTest, SmallAndEmptyCatalogsPass) {
  EXPECT_EQ(CheckDataIntegrity(SmallCatalog()), std::nullopt);
  EXPECT_EQ(CheckDataIntegrity(Catalog()), std::nullopt);
}

// Applies the rules to the real command table, so an edit there that breaks one shows up as a test
// failure and not first at start-up.
TEST(IntegrityTest, EveryBuiltInEntryPasses) {
  EXPECT_EQ(CheckDataIntegrity(BuildAvailableCommands()), std::nullopt);
}

TEST(IntegrityTest, BrokenBuiltInEntriesAreNamed) {
  Catalog catalog = BuildAvailableCommands();
  // FindCommand gives access to the entry inside `catalog`, so the assignment changes the catalog
  // that is checked next. The path must name a built-in command, as the result is dereferenced at
  // once.
  FindCommand(catalog, "dataset pull")->Function = FunctionUploadDataset;
  EXPECT_EQ(CheckDataIntegrity(catalog), "invalid function in 'dataset pull' subcommand");

  // Starts over from the built-in data; otherwise the upload defect would still be there and could
  // be reported instead.
  catalog = BuildAvailableCommands();
  // Replaces the whole option, so the letter, help text, levels and bounds have to be given again;
  // the defect is the default 0 under the minimum 1.
  Put<FlagUint32Range>(*FindCommand(catalog, "run"), "cpus", "cpus", "c",
                       "number of CPUs to be allocated", UpTo(4), 0u, 1u, 56u);
  EXPECT_EQ(CheckDataIntegrity(catalog),
            "invalid default value in flag 'cpus' in 'run' subcommand");
}

// The defects of a command table's rows, each given by the builder's check as its internal
// error, before the rules above.
std::unique_ptr<Flag> Bool(std::string name, SetUint8 levels = UpTo(2)) {
  return std::make_unique<FlagBool>(std::move(name), "", "", std::move(levels), false);
}

TEST(CatalogBuilderTest, EachDefectIsAnInternalError) {
  const struct {
    const char* what;
    std::function<void(CatalogBuilder&)> rows;
    std::string message;  // empty: no defect
  } cases[] = {
      {"good rows",
       [](CatalogBuilder& c) {
         c.Command("ps", FunctionExecuteInteractive, NoArguments, NoArguments, UpTo(4), Bool("all"),
                   Bool("quiet"));
         c.Command("rm", FunctionExecuteInteractive, OneArgument, NoArguments, UpTo(4),
                   Bool("all"));
       },
       ""},
      {"a command twice",
       [](CatalogBuilder& c) {
         c.Command("ps", FunctionExecuteInteractive, NoArguments, NoArguments, UpTo(4));
         c.Command("ps", FunctionExecuteInteractive, NoArguments, NoArguments, UpTo(4));
       },
       "duplicated command 'ps' in the catalog"},
      {"an option twice",
       [](CatalogBuilder& c) {
         c.Command("ps", FunctionExecuteInteractive, NoArguments, NoArguments, UpTo(4), Bool("all"),
                   Bool("all"));
       },
       "duplicated option 'all' in 'ps' subcommand"},
      {"a command's level twice",
       [](CatalogBuilder& c) {
         c.Command("ps", FunctionExecuteInteractive, NoArguments, NoArguments,
                   NewSetUint8({0, 1, 1}));
       },
       "duplicated value in SetUint8"},
      {"an option's level twice",
       [](CatalogBuilder& c) {
         c.Command("ps", FunctionExecuteInteractive, NoArguments, NoArguments, UpTo(4),
                   Bool("all", NewSetUint8({0, 0})));
       },
       "duplicated value in SetUint8"},
      {"a count level twice",
       [](CatalogBuilder& c) {
         c.Command("ps", FunctionExecuteInteractive, NoArguments, NoArguments, UpTo(4),
                   std::make_unique<FlagCount>("verbose", "v", "", UpTo(2), 0,
                                               FlagCount::CountLevels{{2, NewSetUint8({0, 0})}}));
       },
       "duplicated value in SetUint8"},
      {"a choice twice",
       [](CatalogBuilder& c) {
         c.Command("run", FunctionRun, NoArguments, NoArguments, UpTo(4),
                   std::make_unique<FlagStringChoice>("gpu-model", "", "", UpTo(2), "",
                                                      NewSetString({"", "P40", "P40"})));
       },
       "duplicated value in SetString"},
      {"the first defect of the rows before the rules",
       [](CatalogBuilder& c) {
         c.Command("ps", 99, NoArguments, NoArguments, UpTo(4));
         c.Command("rm", FunctionExecuteInteractive, OneArgument, NoArguments, UpTo(4));
         c.Command("rm", FunctionExecuteInteractive, OneArgument, NoArguments, UpTo(4));
       },
       "duplicated command 'rm' in the catalog"},
      {"a rule of the integrity check",
       [](CatalogBuilder& c) { c.Command("ps", 99, NoArguments, NoArguments, UpTo(4)); },
       "invalid function in 'ps' subcommand"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CatalogBuilder builder;
    c.rows(builder);
    EXPECT_TRUE(testing::IsOkOrInternalFail(builder.Check(), c.message));
  }
}

// The built-in table has no defect; the process-wide catalog is checked only once it is used.
TEST(CatalogBuilderTest, TheBuiltInTablePasses) {
  CatalogBuilder builder;
  FillAvailableCommands(builder);
  EXPECT_TRUE(testing::IsOkOrInternalFail(builder.Check(), ""));
  EXPECT_FALSE(std::move(builder).Take().empty());

  EXPECT_TRUE(CheckAvailableCommands().ok());
  (void)AvailableCommands();
  EXPECT_TRUE(CheckAvailableCommands().ok());
}

}  // namespace
}  // namespace vrex::protocol
