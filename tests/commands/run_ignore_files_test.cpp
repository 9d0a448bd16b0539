// The ignore files of a run end to end: read only when they are regular files of a bounded size,
// a link to one followed; anything else stops the run before the service hears of it.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "tests/support/fake_front.h"
#include "tests/support/logged_in.h"
#include "tests/support/run_support.h"

namespace vrex::testing {
namespace {

namespace fs = std::filesystem;

// A bound socket at `path`, left behind as a file of the tree when it is closed.
void MakeSocket(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.string().size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, path.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

TEST(RunIgnoreFilesTest, WhatIsNotARegularFileOfAtMostOneMebibyteStopsTheRunBeforeAnythingIsSent) {
  const struct {
    std::string rel;  // the ignore file
    std::string kind;
    std::string reason;
  } cases[] = {
      {".vrexignore", "fifo", "not a regular file"},       // not a hang
      {".vrexignore", "/dev/zero", "not a regular file"},  // not read until memory runs out
      {"sub/.vrexignore", "socket", "not a regular file"},
      {"sub/.vrexignore", "large", "larger than 1 MiB"},
  };
  for (const auto& c : cases) {
    FakeFront front(RunScenario());
    LoggedIn login(At(front));
    Tree tree;
    tree.Add("main.py", "m").Add("sub/keep.txt", "k");
    const fs::path file = tree.path() / c.rel;
    if (c.kind == "fifo") {
      ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    } else if (c.kind == "socket") {
      MakeSocket(file);
    } else if (c.kind == "large") {
      tree.Add(c.rel, std::string((1 << 20) + 1, '\n'));
    } else {
      fs::create_symlink(c.kind, file);
    }
    ProcessOptions options;
    options.timeout = std::chrono::seconds(30);
    ProcessResult r = login.Run({"run", "-e", tree.Path("main.py")}, options);
    ASSERT_FALSE(r.timed_out) << c.kind;
    EXPECT_EQ(r.status, 1) << c.kind << r.err;
    EXPECT_NE(r.err.find(FatalLine("open " + file.string() + ": " + c.reason)), std::string::npos)
        << c.kind << r.err;
    EXPECT_TRUE(front.Records().empty()) << c.kind;
  }
}

TEST(RunIgnoreFilesTest, ARegularIgnoreFileOrALinkToOneIsRead) {
  FakeFront front(RunScenario());
  LoggedIn login(At(front));
  Tree tree;
  tree.Add("main.py", "m")
      .Add(".vrexignore", "*.log\n")
      .Add("a.log", "l")
      .Add("sub/data.bin", "d")
      .Add("sub/keep.txt", "k");
  // Kept outside the tree, as a shared list of patterns would be.
  TempDir shared;
  WriteFile(shared.path() / "ignore", "data.bin\n");
  fs::create_symlink(shared.path() / "ignore", tree.path() / "sub" / ".vrexignore");

  ProcessResult r = login.Run({"run", "-e", tree.Path("main.py")});
  ASSERT_EQ(r.status, 0) << r.err;
  // The link itself is not uploaded, as no link is.
  EXPECT_EQ(SentFiles(front), (std::vector<std::string>{".vrexignore", "main.py", "sub/keep.txt"}));
}

}  // namespace
}  // namespace vrex::testing
