// The OS layer as the client uses it, on the system it was built for (on Windows: run under wine
// by the Windows build's ctest).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

#include "client/platform/environment.h"
#include "client/platform/files.h"
#include "client/platform/owner_files.h"
#include "client/platform/paths.h"
#include "client/platform/process.h"
#include "client/platform/system_error.h"

namespace vrex::platform {
namespace {

namespace fs = std::filesystem;

// "한" (U+D55C) in UTF-8: names and values outside ASCII go through the wide APIs on Windows.
const std::string kHan = "\xed\x95\x9c";

fs::path FromUtf8(const std::string& text) {
  return fs::path(std::u8string(text.begin(), text.end()));
}

void SetEnv(const std::string& name, const std::string& value) {
#ifdef _WIN32
  ::SetEnvironmentVariableW(FromUtf8(name).c_str(), FromUtf8(value).c_str());
#else
  ::setenv(name.c_str(), value.c_str(), 1);
#endif
}

void UnsetEnv(const std::string& name) {
#ifdef _WIN32
  ::SetEnvironmentVariableW(FromUtf8(name).c_str(), nullptr);
#else
  ::unsetenv(name.c_str());
#endif
}

class ScratchDir {
 public:
  ScratchDir()
      : path_(TempDir() /
              FromUtf8("vrex-platform-test-" + kHan + "-" + std::to_string(CurrentProcessId()))) {
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

TEST(PlatformTest, EnvironmentIsReadAsUtf8AndTellsEmptyFromUnset) {
  const std::string name = "VREX_PLATFORM_TEST_" + std::to_string(CurrentProcessId());
  SetEnv(name, "a" + kHan);
  EXPECT_EQ(LookupEnv(name), "a" + kHan);
  SetEnv(name, "");
#ifndef _WIN32  // Windows removes a variable set to the empty text
  EXPECT_EQ(LookupEnv(name), "");
#endif
  UnsetEnv(name);
  EXPECT_EQ(LookupEnv(name), std::nullopt);
}

TEST(PlatformTest, ProcessLiveness) {
  EXPECT_EQ(ProcessRunning(CurrentProcessId()).value(), true);
  for (int64_t pid : {int64_t{0}, int64_t{-4}, int64_t{1} << 40}) {
    SCOPED_TRACE(pid);
    Result<bool> running = ProcessRunning(pid);
    ASSERT_TRUE(running.ok());
    EXPECT_FALSE(*running);
  }
}

// A process's start is told by the system clock: this one started before now, and not long ago
// (a test program runs for minutes at most).
TEST(PlatformTest, ProcessStartTime) {
  const auto now = std::chrono::system_clock::now();
  auto started = ProcessStartTime(CurrentProcessId());
  ASSERT_TRUE(started.ok()) << started.error().message();
  ASSERT_TRUE(started->has_value());
  EXPECT_LE(**started, now);
  EXPECT_GT(**started, now - std::chrono::hours(1));
  for (int64_t pid : {int64_t{0}, int64_t{-4}, int64_t{1} << 40}) {
    EXPECT_EQ(ProcessStartTime(pid).value(), std::nullopt) << pid;
  }
}

TEST(PlatformTest, WellKnownDirectoriesAndTheExecutable) {
  EXPECT_TRUE(fs::is_directory(TempDir())) << TempDir();
  Result<std::string> home = CurrentUserHomeDir();
  ASSERT_TRUE(home.ok());
  EXPECT_TRUE(fs::is_directory(FromUtf8(*home))) << *home;
  Result<fs::path> exe = ExecutablePath();
  ASSERT_TRUE(exe.ok());
  EXPECT_TRUE(exe->is_absolute()) << *exe;
  EXPECT_EQ(exe->stem(), "platform_test") << *exe;
  EXPECT_TRUE(fs::is_regular_file(*exe)) << *exe;
}

TEST(PlatformTest, OwnerFilesAreCreatedOnceAndKnownByIdentity) {
  ScratchDir dir;
  const fs::path lock = dir.path() / FromUtf8(kHan + ".lock");
  EXPECT_EQ(CreateOwnerFileExclusive(lock, "1\n").value(), true);
  EXPECT_EQ(CreateOwnerFileExclusive(lock, "2\n").value(), false);
  ASSERT_TRUE(WriteOwnerFile(dir.path() / "other", "x").ok());

  auto first = LinkIdentity(lock).value();
  auto again = LinkIdentity(lock).value();
  auto other = LinkIdentity(dir.path() / "other").value();
  ASSERT_TRUE(first && again && other);
  EXPECT_EQ(*first, *again);
  EXPECT_NE(*first, *other);
  EXPECT_EQ(LinkIdentity(dir.path() / "missing").value(), std::nullopt);
}

std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// An owner file is a new file each time it is written: another name of the old one, or a reader
// that still has it open, keeps the old bytes, and no temporary file is left.
TEST(PlatformTest, OwnerFileIsReplacedNeverWrittenThrough) {
  ScratchDir dir;
  const fs::path file = dir.path() / ".vrex_auth";
  ASSERT_TRUE(WriteOwnerFile(file, "old").ok());
  fs::create_hard_link(file, dir.path() / "second");
  const FileIdentity before = LinkIdentity(file).value().value();
  // A reader that opened the old file (letting it be deleted, as every reader of owner files
  // does) goes on reading the old bytes. Windows does not replace a file while it is open: the
  // write fails and leaves the old file and nothing else.
  char old_bytes[16];
#ifdef _WIN32
  HANDLE reader = ::CreateFileW(file.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(WriteOwnerFile(file, "new").ok());
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{".vrex_auth", "second"}));
  DWORD got = 0;
  EXPECT_TRUE(::ReadFile(reader, old_bytes, sizeof old_bytes, &got, nullptr));
  ::CloseHandle(reader);
  ASSERT_TRUE(WriteOwnerFile(file, "new").ok());
#else
  const int reader = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ASSERT_TRUE(WriteOwnerFile(file, "new").ok());
  const ssize_t got = ::read(reader, old_bytes, sizeof old_bytes);
  ::close(reader);
  ASSERT_GE(got, 0);
#endif
  EXPECT_EQ(std::string(old_bytes, static_cast<size_t>(got)), "old");
  EXPECT_EQ(ReadSharedFile(file).value()->content, "new");
  EXPECT_EQ(ReadSharedFile(dir.path() / "second").value()->content, "old");
  EXPECT_NE(LinkIdentity(file).value().value(), before);
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{".vrex_auth", "second"}));
#ifndef _WIN32  // symbolic links and pipes: wine makes neither; POSIX modes
  fs::remove(file);
  const fs::path target = dir.path() / "target";
  std::ofstream(target) << "target";
  fs::create_symlink(target, file);
  ASSERT_TRUE(WriteOwnerFile(file, "new").ok());
  EXPECT_EQ(fs::symlink_status(file).type(), fs::file_type::regular);
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::mask, fs::perms(0600));
  EXPECT_EQ(ReadSharedFile(target).value()->content, "target");
#endif
}

// Only a regular file is read, and what else has the name is refused without waiting on it.
TEST(PlatformTest, SharedFilesAreReadOnlyWhenRegular) {
  ScratchDir dir;
  const fs::path file = dir.path() / "lock";
  EXPECT_EQ(ReadSharedFile(file).value(), std::nullopt);
  std::ofstream(file, std::ios::binary) << "12\n";
  // A time of whole seconds, which every system's file times hold exactly.
  const auto written =
      std::chrono::floor<std::chrono::seconds>(fs::last_write_time(file)) - std::chrono::hours(1);
  fs::last_write_time(file, written);
  auto read = ReadSharedFile(file);
  ASSERT_TRUE(read.ok() && read->has_value());
  EXPECT_EQ((*read)->content, "12\n");
  // The same instant, however each clock counts it.
  const auto seen = (*read)->modified;
  const auto want = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
      std::chrono::file_clock::to_sys(written));
  EXPECT_LT(seen > want ? seen - want : want - seen, std::chrono::milliseconds(1));

  fs::create_directory(dir.path() / "folder");
  std::vector<std::string> others = {"folder"};
#ifndef _WIN32  // symbolic links and pipes: wine makes neither
  fs::create_symlink(file, dir.path() / "link");
  ASSERT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0600), 0);
  others.insert(others.end(), {"link", "pipe"});
#endif
  for (const std::string& name : others) {
    const fs::path path = dir.path() / name;
    auto refused = ReadSharedFile(path);
    ASSERT_FALSE(refused.ok()) << name;
    EXPECT_EQ(refused.error().message(), path.string() + ": not a regular file");
    EXPECT_EQ(refused.error().reason(), ErrorReason::kNotRegularFile);
  }
}

TEST(PlatformTest, HiddenAttribute) {
  ScratchDir dir;
  const fs::path file = dir.path() / ".vrex.exe.old";
  ASSERT_TRUE(WriteOwnerFile(file, "old").ok());
  ASSERT_TRUE(SetHidden(file).ok());
#ifdef _WIN32
  // Windows gives exactly FILE_ATTRIBUTE_HIDDEN (the call replaces every attribute); wine adds
  // FILE_ATTRIBUTE_ARCHIVE to every regular file, so only the hidden bit is checked.
  EXPECT_NE(::GetFileAttributesW(file.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_FALSE(SetHidden(dir.path() / "missing").ok());
#endif
}

TEST(PlatformTest, SystemErrorsReadLikeTheClientsOwnMessages) {
  struct Case {
    std::string_view system;
    std::string_view shown;
  };
  for (const Case& c : {Case{"Access is denied.\r\n", "access is denied"},
                        Case{"Name or service not known", "name or service not known"},
                        Case{"i/o timeout", "i/o timeout"}, Case{"", ""}}) {
    EXPECT_EQ(ShownErrorText(c.system), c.shown) << c.system;
  }

  // The system's own words: kept as written where a message has always quoted them so, shown
  // like the client's messages everywhere else.
#ifdef _WIN32
  const int missing = ERROR_FILE_NOT_FOUND;
#else
  const int missing = ENOENT;
  EXPECT_EQ(SystemMessage(missing), "No such file or directory");
  EXPECT_EQ(SystemErrorText(std::make_error_code(std::errc::permission_denied)),
            "permission denied");
#endif
  const std::string as_written = SystemMessage(missing);
  ASSERT_FALSE(as_written.empty());
  EXPECT_TRUE(as_written.back() != '.' && as_written.back() != '\n') << as_written;
  EXPECT_EQ(SystemErrorText(missing), ShownErrorText(as_written));
  EXPECT_EQ(SystemErrorText(missing).substr(1), as_written.substr(1));
  EXPECT_TRUE(std::islower(static_cast<unsigned char>(SystemErrorText(missing)[0])))
      << SystemErrorText(missing);
}

}  // namespace
}  // namespace vrex::platform
