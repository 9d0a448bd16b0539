// The dataset list of "run" as it reaches the run request: the option binding and its request
// flag, checked on the catalog's own "run" entry without sending anything.
#include <gtest/gtest.h>

#include "client/cli/execute.h"
#include "client/cmdhelper/request_flags.h"
#include "client/cmdhelper/subcommand.h"
#include "protocol/catalog.h"

namespace vrex::cmd::commands {
namespace {

using Words = std::vector<std::string>;

// The flags of `run <words>` for a level-0 user whose console is UTF-8.
::protocol::ExecuteRequest RunFlags(const Words& words) {
  protocol::Catalog catalog = protocol::BuildAvailableCommands();
  cli::Command root("vrex", "");
  ::protocol::ExecuteRequest request;
  request.set_command("run");
  auto run = std::make_unique<cli::Command>(
      "run [options]", "Run a session", [&](cli::Command&, const Words&) {
        return cmdhelper::AddFlags(catalog, request, 0, "UTF-8");
      });
  Result<cli::Command*> added =
      cmdhelper::registerSubcommand(catalog, root, std::move(run), "run", 0);
  EXPECT_TRUE(added.ok() && *added != nullptr);
  Words args{"run"};
  args.insert(args.end(), words.begin(), words.end());
  EXPECT_TRUE(cli::Execute(root, args).ok());
  return request;
}

TEST(RunDatasetOptionTest, CommaSeparatedValuesAccumulateIntoOneListFlag) {
  const struct {
    Words words;
    Words datasets;
  } cases[] = {
      {{"-d", "mnist"}, {"mnist"}},
      {{"--dataset", "a,b"}, {"a", "b"}},
      {{"-d", "a", "--dataset=b,c"}, {"a", "b", "c"}},
      {{"-d", R"("x,y",z)"}, {"x,y", "z"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    ::protocol::ExecuteRequest request = RunFlags(c.words);
    ASSERT_EQ(request.flags_size(), 1);
    const auto& flag = request.flags(0);
    ASSERT_TRUE(flag.has_varstringmultiple());
    EXPECT_EQ(flag.varstringmultiple().name(), "dataset");
    EXPECT_EQ(
        Words(flag.varstringmultiple().value().begin(), flag.varstringmultiple().value().end()),
        c.datasets);
  }
  EXPECT_EQ(RunFlags({}).flags_size(), 0);
}

}  // namespace
}  // namespace vrex::cmd::commands
