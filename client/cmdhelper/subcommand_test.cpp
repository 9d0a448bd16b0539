#include "client/cmdhelper/subcommand.h"

#include <gtest/gtest.h>

#include <limits>

#include "client/cmdhelper/request_flags.h"
#include "client/cmdhelper/test_support.h"

namespace vrex::cmdhelper {
namespace {

using protocol::NewSetString;
using protocol::NewSetUint8;
using V = std::vector<std::string>;

// UpTo(2) gives {0, 1, 2}, so level 3 is shut out.
protocol::SetUint8 UpTo(uint8_t k) {
  std::vector<uint8_t> levels;
  for (uint8_t l = 0; l <= k; ++l) levels.push_back(l);
  return NewSetUint8(levels);
}

// "cmd" (levels 0-3) with an option of every kind, plus "admin" (level 0 only).
protocol::Catalog FixtureCatalog() {
  protocol::Catalog catalog;
  protocol::ArgumentsAndFlags& entry = catalog["cmd"];
  entry.RequiredLevels = UpTo(3);
  auto add = [&](std::unique_ptr<protocol::Flag> flag) {
    // Copied before the flag is moved into the map under its own long name.
    std::string key = flag->GetLongFlag();
    entry.Flags.emplace(key, std::move(flag));
  };
  add(std::make_unique<protocol::FlagBool>("bool", "b", "a switch", UpTo(3), true));
  add(std::make_unique<protocol::FlagInt32>("int", "", "", UpTo(3), -5));
  add(std::make_unique<protocol::FlagInt32Range>("int-range", "", "", UpTo(3), 0, -1, 8));
  add(std::make_unique<protocol::FlagUint32>("uint", "n", "", UpTo(3), 7));
  add(std::make_unique<protocol::FlagUint32Range>("uint-range", "", "", UpTo(3), 2, 1, 56));
  add(std::make_unique<protocol::FlagString>("text", "t", "", UpTo(3), "main.py"));
  add(std::make_unique<protocol::FlagStringChoice>("choice", "", "", UpTo(3), "",
                                                   NewSetString({"", "P40", "V100"})));
  add(std::make_unique<protocol::FlagStringMultiple>("list", "", "", UpTo(3), V{"a", "b"}));
  // Narrower than the command itself: level 2 gets this option, level 3 gets the command without
  // it.
  add(std::make_unique<protocol::FlagCount>("verbose", "v", "", UpTo(2), 0,
                                            protocol::FlagCount::CountLevels{{1, UpTo(2)}}));
  catalog["admin"].RequiredLevels = UpTo(0);
  return catalog;
}

// Values nothing would store, so that registration visibly replaces them.
void Scramble(protocol::Catalog& catalog) {
  auto& e = catalog.at("cmd");
  protocol::FindFlagAs<protocol::FlagBool>(e, "bool")->SetValue(false);
  protocol::FindFlagAs<protocol::FlagInt32>(e, "int")->SetValue(99);
  protocol::FindFlagAs<protocol::FlagUint32>(e, "uint")->SetValue(99);
  protocol::FindFlagAs<protocol::FlagString>(e, "text")->SetValue("junk");
  protocol::FindFlagAs<protocol::FlagStringMultiple>(e, "list")->SetValue({"junk"});
  protocol::FindFlagAs<protocol::FlagCount>(e, "verbose")->SetValue(9);
}

std::unique_ptr<cli::Command> Runnable(const char* use) {
  return std::make_unique<cli::Command>(use, "", [](cli::Command&, const V&) { return Ok(); });
}

// The command a registration gave, or nullptr when it was not offered; a failure fails the test.
cli::Command* Offered(const Result<cli::Command*>& registered) {
  EXPECT_TRUE(registered.ok()) << registered.error().message();
  return registered.ok() ? *registered : nullptr;
}

TEST(RegisterSubcommandTest, RegistersOptionsBoundToTheCatalogWithTheirDefaults) {
  protocol::Catalog catalog = FixtureCatalog();
  Scramble(catalog);
  cli::Command root("vrex", "");
  cli::Command* cmd =
      Offered(registerSubcommand(catalog, root, Runnable("cmd [options]"), "cmd", 2));
  ASSERT_NE(cmd, nullptr);
  EXPECT_EQ(root.FindChild("cmd"), cmd);

  // Defaults stored, count at 0: nothing to send.
  ::protocol::ExecuteRequest request;
  request.set_command("cmd");
  ASSERT_TRUE(AddFlags(catalog, request, 2, "UTF-8").ok());
  EXPECT_EQ(request.flags_size(), 0);
  EXPECT_EQ(cmd->Options().Find("text")->short_name, 't');
  EXPECT_EQ(cmd->Options().Find("bool")->help, "a switch");

  // The parser writes straight into the option objects.
  Result<V> args = cmd->Options().Parse(V{"--bool=false", "-n", "0", "--int-range=-1", "-v",
                                          "--list", "x,\"y,z\"", "--list", "w", "-t", "m.py",
                                          "--choice", "V100", "--int", "-5", "rest"});
  ASSERT_TRUE(args.ok()) << args.error().message();
  EXPECT_EQ(*args, V{"rest"});
  ASSERT_TRUE(AddFlags(catalog, request, 2, "UTF-8").ok());
  std::vector<std::string> flags;
  for (const auto& flag : request.flags()) flags.push_back(flag.ShortDebugString());
  EXPECT_EQ(flags, (V{
                       R"(varBool { name: "bool" })",
                       R"(varString { name: "choice" value: "V100" })",
                       R"(varInt32 { name: "int-range" value: -1 })",
                       R"(varStringMultiple { name: "list" value: "x" value: "y,z" value: "w" })",
                       R"(varString { name: "text" value: "m.py" })",
                       R"(varUint32 { name: "uint" })",
                       R"(varCount { name: "verbose" value: 1 })",
                   }));
}

TEST(RegisterSubcommandTest, CommandsAndOptionsAboveTheLevelAreAbsent) {
  protocol::Catalog catalog = FixtureCatalog();
  cli::Command root("vrex", "");
  cli::Command* cmd = Offered(registerSubcommand(catalog, root, Runnable("cmd"), "cmd", 3));
  ASSERT_NE(cmd, nullptr);
  EXPECT_EQ(cmd->Options().Find("verbose"), nullptr);
  EXPECT_NE(cmd->Options().Find("text"), nullptr);
  EXPECT_FALSE(cmd->Options().Parse(V{"-v"}).ok());
  // Unregistered, the option keeps the empty value of its type.
  EXPECT_EQ(protocol::FindFlagAs<protocol::FlagCount>(catalog.at("cmd"), "verbose")->GetValue(), 0);

  EXPECT_EQ(Offered(registerSubcommand(catalog, root, Runnable("admin"), "admin", 1)), nullptr);
  EXPECT_EQ(Offered(registerSubcommand(catalog, root, Runnable("cmd"), "cmd", 4)), nullptr);
  EXPECT_EQ(root.Children().size(), 1u);
}

TEST(RegisterSubcommandTest, CatalogDefectsAreInternalErrors) {
  protocol::Catalog catalog = FixtureCatalog();
  cli::Command root("vrex", "");
  Result<cli::Command*> missing = registerSubcommand(catalog, root, Runnable("nope"), "nope", 0);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().kind(), ErrorKind::kInternal);
  EXPECT_EQ(missing.error().message(), "no nope command in protocol.AvailableCommands");

  class OddFlag final : public protocol::Flag {
   public:
    OddFlag() : Flag("odd", "", "", UpTo(4)) {}
    protocol::FlagKind GetKind() const override { return static_cast<protocol::FlagKind>(99); }
  };
  catalog["admin"].Flags.emplace("odd", std::make_unique<OddFlag>());
  Result<cli::Command*> odd = registerSubcommand(catalog, root, Runnable("admin"), "admin", 0);
  ASSERT_FALSE(odd.ok());
  EXPECT_EQ(odd.error().kind(), ErrorKind::kInternal);
  EXPECT_EQ(odd.error().message(), "unknown flag type in admin odd");
}

// With the real catalog.
TEST(InitSubcommandTest, LevelDecidesCommandsAndOptions) {
  cli::Command root("vrex", "");
  cli::Command& dataset = *Offered(InitSubcommand(root, Runnable("dataset"), "dataset", 3));
  cli::Command* push = Offered(InitSubcommand(dataset, Runnable("push"), "dataset push", 3));
  ASSERT_NE(push, nullptr);
  EXPECT_NE(push->Options().Find("tags"), nullptr);
  EXPECT_EQ(push->Options().Find("pre-mount"), nullptr);                       // levels 0-2
  EXPECT_EQ(Offered(InitSubcommand(root, Runnable("sh"), "sh", 3)), nullptr);  // levels 0-2
  EXPECT_EQ(root.FindChild("sh"), nullptr);
  fixture::ResetToDefaults(protocol::AvailableCommands());
}

}  // namespace
}  // namespace vrex::cmdhelper
