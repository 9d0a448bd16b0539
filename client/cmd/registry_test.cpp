/*
 * Exercises the registry on local instances, so the commands registered for the whole process play
 * no part. Most registrars here only record that they were called, which makes order and omission
 * visible. One test builds real commands to show that a later registrar can extend an earlier
 * one's tree.
 */
#include "client/cmd/registry.h"

#include <gtest/gtest.h>

namespace vrex::cmd {
namespace {

TEST(RegistryTest, RunsInPathOrderWithGlobalOptionsBeforeRun) {
  std::vector<std::string> calls;
  Registry registry;
  // The paths are added out of order on purpose, so the expected list can only come from sorting.
  for (const char* path : {"whoami", "automl", "run", "rm", "version", "login"}) {
    registry.Add(path, [&calls, path](cli::Command&) { calls.push_back(path); });
  }
  cli::Command root("vrex [options]", "");
  rpc::FrontService service;
  ASSERT_TRUE(registry.Run(root, service, [&] { calls.push_back("<globals>"); }).ok());
  EXPECT_EQ(calls, (std::vector<std::string>{"automl", "login", "rm", "<globals>", "run", "version",
                                             "whoami"}));
}

TEST(RegistryTest, GlobalOptionsComeLastWhenNothingFollowsThem) {
  std::vector<std::string> calls;
  Registry registry;
  registry.Add("ps", [&](cli::Command&) { calls.push_back("ps"); });
  cli::Command root("vrex [options]", "");
  rpc::FrontService service;
  // "ps" sorts before "run", so the loop ends without adding the globals and the call after it
  // does.
  ASSERT_TRUE(registry.Run(root, service, [&] { calls.push_back("<globals>"); }).ok());
  EXPECT_EQ(calls, (std::vector<std::string>{"ps", "<globals>"}));
}

TEST(RegistryTest, LaterRegistrarsFindEarlierCommands) {
  Registry registry;
  // The chained call works because AddCommand gives back the command just added, which puts "ip"
  // under "ban".
  registry.Add("ban", [](cli::Command& root) {
    root.AddCommand(std::make_unique<cli::Command>("ban", "Command group for ban"))
        .AddCommand(std::make_unique<cli::Command>("ip", "Command group for ban ip"));
  });
  // "ban" is a prefix of "ban ip add" and therefore sorts first, so the group exists when this
  // registrar looks it up.
  registry.Add("ban ip add", [](cli::Command& root) {
    root.FindPath("ban ip")->AddCommand(
        std::make_unique<cli::Command>("add [options] IP[~IP]", "Ban one or more IPs",
                                       [](cli::Command&, const auto&) { return Ok(); }));
  });
  cli::Command root("vrex [options]", "");
  rpc::FrontService service;
  ASSERT_TRUE(registry.Run(root, service, [] {}).ok());
  ASSERT_NE(root.FindPath("ban ip add"), nullptr);
  EXPECT_EQ(root.FindPath("ban ip add")->UseLine(), "vrex ban ip add [options] IP[~IP]");
}

TEST(RegistryTest, TwoRegistrarsForOnePathAreADefect) {
  Registry registry;
  registry.Add("logout", [](cli::Command&) {});
  registry.Add("logout", [](cli::Command&) {});
  cli::Command root("vrex [options]", "");
  rpc::FrontService service;
  bool registered = false;
  // "ps" sorts after "logout", so a check made while running would also have to stop before
  // reaching it. The flag shows that it was not called.
  registry.Add("ps", [&registered](cli::Command&) { registered = true; });
  Status run = registry.Run(root, service, [] {});
  ASSERT_FALSE(run.ok());
  EXPECT_EQ(run.error().kind(), ErrorKind::kInternal);
  EXPECT_EQ(run.error().message(), "two command registrars for \"logout\"");
  EXPECT_FALSE(registered);  // nothing is registered from a defective registry
}

}  // namespace
}  // namespace vrex::cmd
