// A hook file opened once: whatever takes its name afterwards, what runs is what was opened and
// looked at.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "client/platform/child_process.h"
#include "tests/support/process.h"

namespace vrex::platform {
namespace {

namespace fs = std::filesystem;
using vrex::testing::TempDir;
using vrex::testing::WriteFile;

const std::string kHook = "hook" + std::string(kHookFileSuffix);

// A hook that says `word`, and what it prints.
#ifdef _WIN32
std::string Says(const std::string& word) {
  // The leading @ keeps the command interpreter from printing the command line itself, so the
  // output is the word alone.
  return "@echo " + word + "\r\n";
}
std::string Said(const std::string& word) {
  // The tests compare the whole output, so the line ending echo adds counts: CRLF here, a bare
  // newline in the other branch.
  return word + "\r\n";
}
#else
std::string Says(const std::string& word) {
  return "echo " + word + "\n";
}
std::string Said(const std::string& word) {
  return word + "\n";
}
#endif

TEST(HookFileTest, WhatRunsIsWhatWasOpenedWhateverTakesItsNameAfterwards) {
  TempDir dir;
  WriteFile(dir.path() / kHook, Says("checked"));
  // The replacement is a working hook with another word, so the output tells which of the two
  // files ran.
  WriteFile(dir.path() / "other", Says("swapped"));

  Result<std::optional<HookFile>> hook = HookFile::Open(dir.path(), kHook, kHook);
  ASSERT_TRUE(hook.ok()) << hook.error().message();
  ASSERT_TRUE(hook->has_value());
  Result<bool> regular = (*hook)->IsRegularFile();
  ASSERT_TRUE(regular.ok()) << regular.error().message();
  EXPECT_TRUE(*regular);

  std::error_code ec;
  // The error_code form doesn't throw, since on Windows this rename is expected to fail.
  fs::rename(dir.path() / "other", dir.path() / kHook, ec);
#ifdef _WIN32
  // The open hook keeps its name until it has run.
  EXPECT_TRUE(ec);
#else
  ASSERT_FALSE(ec) << ec.message();
#endif
  // On Linux the name now leads to the "swapped" file, so only a hook run from what Open took hold
  // of can still print "checked".
  Result<std::string> output = (*hook)->Run();
  ASSERT_TRUE(output.ok()) << output.error().message();
  EXPECT_EQ(*output, Said("checked"));
}

TEST(HookFileTest, NoFileIsNoHookAndADirectoryIsNotARegularFile) {
  TempDir dir;
  Result<std::optional<HookFile>> missing = HookFile::Open(dir.path(), kHook, kHook);
  // A missing file is a successful Open with an empty optional, not an error, so callers check
  // both layers.
  ASSERT_TRUE(missing.ok()) << missing.error().message();
  EXPECT_FALSE(missing->has_value());

  fs::create_directory(dir.path() / kHook);
  Result<std::optional<HookFile>> directory = HookFile::Open(dir.path(), kHook, kHook);
  ASSERT_TRUE(directory.ok()) << directory.error().message();
  // Open succeeds on a directory too; only IsRegularFile tells it from a hook that can be run.
  ASSERT_TRUE(directory->has_value());
  Result<bool> regular = (*directory)->IsRegularFile();
  ASSERT_TRUE(regular.ok()) << regular.error().message();
  EXPECT_FALSE(*regular);
}

}  // namespace
}  // namespace vrex::platform
