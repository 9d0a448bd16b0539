// The command table against the catalog it hangs on: a typo in a path, a runner calling the
// wrong dispatcher or a count that disagrees with the catalog's rule would each make a command
// fail only when someone runs it.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <string>

#include "client/cmd/commands/client_switch_options.h"
#include "client/cmd/commands/command_table.h"
#include "protocol/catalog.h"

namespace vrex::cmd::commands {
namespace {

// Has to equal the upper limit that AtLeast sets, since the maximums are compared for equality.
constexpr size_t kMany = std::numeric_limits<size_t>::max();

// Reduces a runner kind to the catalog's coarser function kind. Variants that differ only in
// argument tests or output handling fall together, so a mix-up between two of them, such as
// kInternal for kUserNamesInternal, is not noticed through this mapping.
protocol::MatchedFunctionType KindOf(Then then) {
  // There is no default case, so a compiler that warns about unhandled enumerators can point here
  // when Then gains a value.
  switch (then) {
    case Then::kGroup:
      return protocol::FunctionNone;
    case Then::kExecuteInteractive:
    case Then::kExecuteInteractiveRaw:
    case Then::kTimeoutBoxExecuteInteractive:
    case Then::kPlot:
      return protocol::FunctionExecuteInteractive;
    case Then::kInternal:
    case Then::kUserNamesInternal:
    case Then::kAddressesInternal:
    case Then::kPermissionUserNamesInternal:
      return protocol::FunctionInternal;
    case Then::kTestRun:
    case Then::kRunEntry:
    case Then::kRunConfig:
      return protocol::FunctionRun;
    case Then::kDatasetPush:
      return protocol::FunctionUploadDataset;
    case Then::kDownload:
      return protocol::FunctionDownloadFiles;
  }
  return 0;
}

// The counts a catalog argument rule allows.
ArgumentCount CountOf(protocol::NumberOfArgumentsType rule) {
  static const std::map<protocol::NumberOfArgumentsType, ArgumentCount> counts{
      {protocol::NoArguments, {0, 0}},
      {protocol::OneArgument, {1, 1}},
      {protocol::OneOrMoreArguments, {1, kMany}},
      {protocol::TwoArguments, {2, 2}},
      {protocol::TwoOrMoreArguments, {2, kMany}},
      {protocol::ThreeArguments, {3, 3}},
      {protocol::ThreeOrMoreArguments, {3, kMany}}};
  auto it = counts.find(rule);
  // An unlisted rule yields a minimum above its maximum, a range no row has, so the comparison
  // fails instead of passing by accident.
  return it == counts.end() ? ArgumentCount{kMany, 0} : it->second;
}

TEST(CommandTableTest, EveryCatalogCommandHasOneRowAndOnlyTestrunIsNotInTheCatalog) {
  const protocol::Catalog catalog = protocol::BuildAvailableCommands();
  std::set<std::string> rows;
  for (const CommandRow& row : CommandTable()) {
    // insert reports false for a path already present. A duplicate matters because FindCommandRow
    // would only ever return the first of the two.
    EXPECT_TRUE(rows.insert(std::string(row.path)).second) << "twice: " << row.path;
    EXPECT_EQ(catalog.contains(std::string(row.path)), row.path != "testrun") << row.path;
  }
  // The loop above finds rows without a catalog entry; this one finds catalog entries without a
  // row.
  for (const auto& [path, entry] : catalog) EXPECT_TRUE(rows.contains(path)) << "no row: " << path;
}

TEST(CommandTableTest, RowsAgreeWithTheirCatalogEntries) {
  const protocol::Catalog catalog = protocol::BuildAvailableCommands();
  for (const CommandRow& row : CommandTable()) {
    SCOPED_TRACE(std::string(row.path));
    // "testrun" is a run of the catalog's "run".
    const auto& entry = catalog.at(row.path == "testrun" ? "run" : std::string(row.path));
    EXPECT_EQ(KindOf(row.then), entry.Function);
    // A group's count and error are fillers, so the checks below would compare meaningless values.
    if (row.then == Then::kGroup) continue;
    const ArgumentCount rule = CountOf(entry.NumberOfArguments);
    EXPECT_EQ(row.count.min, rule.min);
    EXPECT_EQ(row.count.max, rule.max);
    EXPECT_FALSE(row.count_error.empty());
  }
}

TEST(CommandTableTest, UseTextsNameTheCommandAndParentsAreGroupsListedBefore) {
  std::set<std::string_view> groups_seen;
  for (const CommandRow& row : CommandTable()) {
    SCOPED_TRACE(std::string(row.path));
    // Without a blank, rfind gives npos and adding 1 wraps to 0, so "run" stays whole; "ban ip
    // add" gives 6 + 1 = 7 and "add".
    const std::string_view name = row.path.substr(row.path.rfind(' ') + 1);
    EXPECT_EQ(row.use.substr(0, row.use.find(' ')), name);
    // A leading blank would make ParentPath return "", and the row would pass for a command under
    // the root.
    EXPECT_NE(row.path.find(' '), 0u);
    const std::string_view parent = ParentPath(row.path);
    if (!parent.empty()) {
      EXPECT_TRUE(groups_seen.contains(parent)) << "parent " << parent;
    }
    // Entered only after the row's own parent check, and only for groups, so a child listed too
    // early or placed under a runnable command fails.
    if (row.then == Then::kGroup) groups_seen.insert(row.path);
  }
}

TEST(CommandTableTest, ClientSwitchesGoOnlyToCommandsThatRun) {
  for (const ClientSwitchRow& row : cmdhelper::kClientSwitchRows) {
    for (const CommandRow& command : CommandTable()) {
      if (!command.switches.Has(row.kind)) continue;
      const std::string_view path = command.path;
      EXPECT_NE(command.then, Then::kGroup) << row.long_name << " on " << path;
      // A clash with a catalog option would stop start-up for the users who have both.
      const auto* entry = protocol::FindCommand(protocol::AvailableCommands(), path);
      ASSERT_NE(entry, nullptr) << path;
      for (const auto& [key, option] : entry->Flags) {
        EXPECT_NE(option->GetLongFlag(), row.long_name) << path;
        if (!row.short_name.empty()) {
          EXPECT_NE(option->GetShortFlag(), row.short_name) << path;
        }
      }
    }
  }
}

}  // namespace
}  // namespace vrex::cmd::commands
