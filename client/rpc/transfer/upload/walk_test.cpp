#include "client/rpc/transfer/upload/walk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace vrex::rpc::transfer {
namespace {
namespace fs = std::filesystem;

class WalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("vrex-walk-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override {
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(root_);
  }
  void File(const std::string& rel, const std::string& content = "") {
    fs::create_directories((root_ / rel).parent_path());
    std::ofstream(root_ / rel, std::ios::binary) << content;
  }
  // "rel size" per visited entry ("rel/" for a directory).
  std::vector<std::string> Visit(const std::string& root, bool dirs,
                                 const walkFunc& extra = nullptr, Status* result = nullptr) {
    std::vector<std::string> seen;
    Status s = filepathWalk(
        root, dirs,
        [&](const std::string& path, const std::string& rel, const FileInfo& info) -> WalkStep {
          EXPECT_EQ(info.name, fs::path(path).filename().string());
          // The relative path with "/" between its elements, also for `extra`.
          const std::string shown = fs::path(rel).generic_string();
          seen.push_back(info.is_dir ? shown + "/" : shown + " " + std::to_string(info.size));
          return extra ? extra(path, shown, info) : Ok();
        });
    if (result != nullptr) {
      *result = s;
    } else {
      EXPECT_TRUE(s.ok()) << s.error().message();
    }
    return seen;
  }
  fs::path root_;
};

TEST_F(WalkTest, ByteOrderDepthFirstWithoutLinks) {
  File("b.txt", "bb");
  File("Z.txt", "Z");  // upper case first; Windows names differ in more than case
  File("a/z.py", "zzz");
  File("a/sub/x", "");
  File("a.txt", "a");
  File("a b/c", "c");
#ifndef _WIN32  // wine makes no symbolic links, and Windows has no FIFOs
  fs::create_directory_symlink(root_ / "a", root_ / "link-dir");
  fs::create_symlink(root_ / "b.txt", root_ / "link-file");
  ASSERT_EQ(::mkfifo((root_ / "pipe").c_str(), 0600), 0);
#endif

  // By name: "a" < "a b" < "a.txt", and a directory's contents come right after it.
  const std::vector<std::string> files = {"Z.txt 1", "a/sub/x 0", "a/z.py 3",
                                          "a b/c 1", "a.txt 1",   "b.txt 2"};
  EXPECT_EQ(Visit(root_.string(), false), files);
  EXPECT_EQ(Visit(root_.string(), true),
            (std::vector<std::string>{"Z.txt 1", "a/", "a/sub/", "a/sub/x 0", "a/z.py 3", "a b/",
                                      "a b/c 1", "a.txt 1", "b.txt 2"}));
  // The root is cleaned first; the relative paths don't change.
  EXPECT_EQ(Visit(root_.string() + "/./a/..//", false), files);
}

TEST_F(WalkTest, SkipDirSkipsADirectoryOrTheRestOfOne) {
  File("a/1");
  File("a/2");
  File("a/3");
  File("b/1");
  File("c");
  auto skip = [](const std::string&, const std::string& rel, const FileInfo&) -> WalkStep {
    if (rel == "b" || rel == "a/2") return WalkStep::SkipDir();
    return Ok();
  };
  EXPECT_EQ(Visit(root_.string(), true, skip),
            (std::vector<std::string>{"a/", "a/1 0", "a/2 0", "b/", "c 0"}));
}

TEST_F(WalkTest, ErrorsStopTheWalk) {
  File("a/1");
  File("b/1");
  Status result;
  auto stop = [](const std::string&, const std::string& rel, const FileInfo&) -> Status {
    return rel == "a/1" ? Error("stop here") : Ok();
  };
  EXPECT_EQ(Visit(root_.string(), false, stop, &result), (std::vector<std::string>{"a/1 0"}));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message(), "stop here");

  EXPECT_TRUE(Visit((root_ / "missing").string(), false, nullptr, &result).empty());
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.error().message().find("missing"), std::string::npos);
}

TEST_F(WalkTest, StopEndsTheWalkWithoutAnError) {
  File("a/1");
  File("a/2");
  File("b/1");
  Status result = Fail("not walked");
  auto stop = [](const std::string&, const std::string& rel, const FileInfo&) -> WalkStep {
    return rel == "a/1" ? WalkStep::Stop() : WalkStep(Ok());
  };
  EXPECT_EQ(Visit(root_.string(), false, stop, &result), (std::vector<std::string>{"a/1 0"}));
  EXPECT_TRUE(result.ok()) << result.error().message();
}

#ifndef _WIN32  // POSIX modes, and the fault shim is loaded through the Linux dynamic loader
TEST_F(WalkTest, AnUnreadableDirectoryStopsTheWalkWithTheSystemsText) {
  File("a/1");
  File("b/1");
  fs::permissions(root_ / "b", fs::perms::none);
  auto check = [&] {
    Status result;
    const std::vector<std::string> seen = Visit(root_.string(), false, nullptr, &result);
    return seen == std::vector<std::string>{"a/1 0"} && !result.ok() &&
           result.error().message() == "open " + (root_ / "b").string() + ": Permission denied";
  };
  if (::geteuid() != 0) {
    EXPECT_TRUE(check());
    return;
  }
  // Root reads every directory: there the fault shim (tests/support/fault_shim.c) makes its open
  // fail as it fails for anybody else, in a child process that has the shim preloaded (this
  // test run again, which sets the fault for its own tree).
  const char* build = std::getenv("VREX_BUILD_DIR");
  ASSERT_NE(build, nullptr) << "VREX_BUILD_DIR names the build holding fault_shim.so";
  const std::string shim = std::string(build) + "/fault_shim.so";
  ASSERT_TRUE(fs::exists(shim)) << shim;
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string asan_options =
      std::string(asan != nullptr && *asan != '\0' ? std::string(asan) + ":" : "") +
      "verify_asan_link_order=0";  // a sanitizer runtime wants to come first; the shim forwards
  ::setenv("ASAN_OPTIONS", asan_options.c_str(), 1);
  ::setenv("LD_PRELOAD", shim.c_str(), 1);
  ::setenv("VREX_FAULT_OPEN", (root_ / "b").c_str(), 1);
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a new process: the preload takes effect
  EXPECT_EXIT(
      {
        const bool ok = check();
        ::unsetenv("VREX_FAULT_OPEN");
        fs::remove_all(root_);  // the child's own tree; its TearDown never runs
        std::fprintf(stderr, ok ? "as expected\n" : "not as expected\n");
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "^as expected");
  ::unsetenv("VREX_FAULT_OPEN");
  ::unsetenv("LD_PRELOAD");
  if (asan != nullptr) {
    ::setenv("ASAN_OPTIONS", asan, 1);
  } else {
    ::unsetenv("ASAN_OPTIONS");
  }
}

// Windows holds a listed directory open without delete sharing: it cannot be swapped there.
TEST_F(WalkTest, AnEntryReplacedAfterItsListingIsNotOpened) {
  File("a/x", "1");
  File("f", "listed");
  File("g", "kept");
  const std::string replaced = ": changed while it was being sent: replaced by another file";
  // A directory put in the place of the listed one is not entered.
  Status result;
  Visit(
      root_.string(), true,
      [&](const std::string&, const std::string& rel, const FileInfo&) -> Status {
        if (rel == "a") {
          fs::rename(root_ / "a", root_ / "a-old");
          File("a/x", "2");
        }
        return Ok();
      },
      &result);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message(), (root_ / "a").string() + replaced);
  // A file put in the place of the listed one is not opened; one left alone is read.
  std::vector<std::string> opened;
  Visit(root_.string(), false,
        [&](const std::string& path, const std::string& rel, const FileInfo& info) -> Status {
          if (rel == "f") {
            File("f.new", "other!");
            fs::rename(root_ / "f.new", root_ / "f");
          }
          Result<platform::InputFile> file = OpenWalkedFile(path, info);
          if (!file) {
            opened.push_back(file.error().message());
            return Ok();
          }
          std::string content(info.size, '\0');
          Result<size_t> n = file->Read(content.data(), content.size());
          opened.push_back(n ? content.substr(0, *n) : n.error().message());
          return Ok();
        });
  // "a" (the new one) comes before "a-old".
  EXPECT_EQ(opened,
            (std::vector<std::string>{"2", "1", (root_ / "f").string() + replaced, "kept"}));
}
#endif

TEST_F(WalkTest, ARootThatIsAFileIsGivenWhole) {
  File("only.py", "x");
  const std::string path = (root_ / "only.py").string();
  EXPECT_EQ(Visit(path, false), (std::vector<std::string>{fs::path(path).generic_string() + " 1"}));
}

}  // namespace
}  // namespace vrex::rpc::transfer
