// The defects of a command table, each given by the check as its internal error.
#include "protocol/catalog_builder.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace vrex::protocol {
namespace {

// Makes a new set at each call: UpTo(2) holds 0, 1 and 2.
SetUint8 UpTo(uint8_t k) {
  std::vector<uint8_t> v;
  for (uint8_t i = 0; i <= k; ++i) v.push_back(i);
  return NewSetUint8(v);
}

// The default levels repeat no value, so a case fails only through the defect it sets up.
std::unique_ptr<Flag> Bool(std::string name, SetUint8 levels = UpTo(2)) {
  return std::make_unique<FlagBool>(std::move(name), "", "", std::move(levels), false);
}

// Each message is compared whole, so new wording in the builder or the integrity check needs the
// same change here.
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
         // The second emplace under the key "all" fails in AddOption, before the command itself is
         // filed.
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
         // The command's own levels are good here, so the message comes from AddOption's check of
         // the option.
         c.Command("ps", FunctionExecuteInteractive, NoArguments, NoArguments, UpTo(4),
                   Bool("all", NewSetUint8({0, 0})));
       },
       "duplicated value in SetUint8"},
      {"a count level twice",
       [](CatalogBuilder& c) {
         // The option's own set is good; the repeated 0 sits in the set for count 2, which only
         // the kCount branch looks at.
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
         // Kind 99 breaks an integrity rule, but Check() returns a defect of the rows first, so
         // the later repeat of "rm" is what it reports.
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
    // A new builder for each case, since a builder never drops its first defect.
    CatalogBuilder builder;
    c.rows(builder);
    Status checked = builder.Check();
    if (c.message.empty()) {
      // The streamed text is evaluated only when the expectation fails, so error() is not called
      // on an Ok status.
      EXPECT_TRUE(checked.ok()) << checked.error().message();
      continue;
    }
    // ASSERT ends the test here, because the lines below read error(), which needs a failed
    // status.
    ASSERT_FALSE(checked.ok());
    EXPECT_EQ(checked.error().kind(), ErrorKind::kInternal);
    EXPECT_EQ(checked.error().message(), c.message);
  }
}

// The built-in table has no defect; the process-wide catalog is checked only once it is used.
TEST(CatalogBuilderTest, TheBuiltInTablePasses) {
  CatalogBuilder builder;
  FillAvailableCommands(builder);
  Status checked = builder.Check();
  EXPECT_TRUE(checked.ok()) << checked.error().message();
  // Take() can be called only on an rvalue and moves the catalog out, so it comes after Check().
  EXPECT_FALSE(std::move(builder).Take().empty());

  // Holds whether or not the catalog is built yet: unbuilt gives Ok, built gives the stored
  // result.
  EXPECT_TRUE(CheckAvailableCommands().ok());
  (void)AvailableCommands();
  EXPECT_TRUE(CheckAvailableCommands().ok());
}

}  // namespace
}  // namespace vrex::protocol
