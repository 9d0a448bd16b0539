// ReplaceRunningClient on a running executable: a copy of a small driver replaces itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "client/updater/test_gzip.h"
#include "tests/support/process.h"

namespace vrex::updater {
namespace {

namespace fs = std::filesystem;
using vrex::testing::ProcessOptions;
using vrex::testing::ProcessResult;
using vrex::testing::ReadFile;
using vrex::testing::RunProcess;
using vrex::testing::TempDir;
using vrex::testing::WriteFile;

struct Case {
  std::string name;
  std::string download;
  std::string failing_renames;
  std::string said;
  bool replaced;
  std::set<std::string> names;  // in the executable's directory afterwards
};

TEST(SelfUpdateTest, ReplacesTheRunningExecutableOrSaysWhyNot) {
  const std::string driver = ReadFile(SELF_UPDATE_DRIVER);
  ASSERT_FALSE(driver.empty());
  // Still a whole executable, told apart by what follows its last byte.
  const std::string newer = driver + "newer";
  const std::string gz = testing::Gzip(newer);
  const std::vector<Case> cases = {
      {"update", gz, "none", "updated", true, {"vrex"}},
      {"not gzip", newer, "none", "gzip: invalid header", false, {"vrex"}},
      {"damaged", gz.substr(0, 1000), "none", "gzip: unexpected end of data", false, {"vrex"}},
      {"not an executable",
       testing::Gzip("#!/bin/sh\n"),
       "none",
       "the new client is not a linux amd64 executable: not an ELF file",
       false,
       {"vrex"}},
      {"final rename fails", gz, "final", "rename into place failed", false, {"vrex"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir, locks;
    const fs::path exe = dir.path() / "vrex";
    WriteFile(exe, driver);
    fs::permissions(exe, static_cast<fs::perms>(0700));
    const fs::path download = locks.path() / "download";
    WriteFile(download, c.download);
    ProcessOptions options;
    options.env_set = {"TMPDIR=" + locks.str()};
    ProcessResult r = RunProcess({exe.string(), download.string(), c.failing_renames}, options);
    EXPECT_EQ(r.out, c.said + "\n") << r.err;
    EXPECT_EQ(r.status, c.said == "updated" ? 0 : 1);
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.insert(e.path().filename());
    EXPECT_EQ(names, c.names);
    if (names.count("vrex") != 0) {
      EXPECT_TRUE(ReadFile(exe) == (c.replaced ? newer : driver));
    }
    if (c.replaced) {
      EXPECT_EQ(fs::status(exe).permissions() & fs::perms::mask, static_cast<fs::perms>(0755));
    }
    // The executable lock is gone again; only the download is left there.
    EXPECT_EQ(std::distance(fs::directory_iterator(locks.path()), {}), 1);
  }
}

}  // namespace
}  // namespace vrex::updater
