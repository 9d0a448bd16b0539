#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "client/platform/replace_files.h"
#include "client/updater/goupdate/checksum.h"
#include "client/updater/goupdate/goupdate.h"
#include "tests/support/process.h"

namespace vrex::updater::goupdate {
namespace {

namespace fs = std::filesystem;
using vrex::testing::ReadFile;
using vrex::testing::TempDir;
using vrex::testing::WriteFile;

// The two texts differ so that the content shows which file is in place. The digest written out in
// the Checksums test belongs to kNew and must change with it.
const std::string kOld = "old executable";
const std::string kNew = "new executable";

// A directory with the file to replace in it.
class Target {
 public:
  Target() { WriteFile(path(), kOld); }
  fs::path path() const { return dir_.path() / "vrex"; }
  fs::path dir() const { return dir_.path(); }
  // The names in the directory.
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_.path()))
      names.insert(e.path().filename().string());
    return names;
  }
  fs::perms Mode() const { return fs::status(path()).permissions() & fs::perms::mask; }

 private:
  TempDir dir_;
};

std::optional<ApplyError> ApplyBytes(const std::string& bytes, Options options,
                                     const FileOperations& files = {}) {
  BytesReader reader(bytes);
  return Apply(reader, std::move(options), files);
}

// The system's file operations, but for the renames that `fail(from, to)` gives an error for.
using Chooser = std::function<std::optional<Error>(const fs::path&, const fs::path&)>;
FileOperations FailingRenames(Chooser fail) {
  FileOperations files;
  files.Rename = [fail](const fs::path& from, const fs::path& to) -> Status {
    if (std::optional<Error> e = fail(from, to)) return *e;
    return platform::RenameFile(from, to);
  };
  return files;
}

TEST(ApplyTest, ReplacesTheTargetAndLeavesNothingBeside) {
  Target t;
  std::optional<ApplyError> failed = ApplyBytes(kNew, {.TargetPath = t.path()});
  ASSERT_FALSE(failed) << failed->message();
  EXPECT_EQ(ReadFile(t.path()), kNew);
#ifndef _WIN32  // POSIX modes
  EXPECT_EQ(t.Mode(), static_cast<fs::perms>(0755));
#endif
  EXPECT_EQ(t.Names(), std::set<std::string>{"vrex"});
}

TEST(ApplyTest, ModeAndOldSavePathAreKept) {
  Target t;
#ifndef _WIN32  // POSIX modes
  ::umask(022);
#endif
  const fs::path kept = t.dir() / "kept";
  std::optional<ApplyError> failed = ApplyBytes(
      kNew,
      {.TargetPath = t.path(), .TargetMode = static_cast<fs::perms>(0770), .OldSavePath = kept});
  ASSERT_FALSE(failed) << failed->message();
  EXPECT_EQ(ReadFile(t.path()), kNew);
#ifndef _WIN32  // POSIX modes; not narrowed by the umask
  EXPECT_EQ(t.Mode(), static_cast<fs::perms>(0770));
#endif
  EXPECT_EQ(ReadFile(kept), kOld);
  EXPECT_EQ(t.Names(), (std::set<std::string>{"kept", "vrex"}));
}

TEST(ApplyTest, StaleOldFileFromAnEarlierUpdateIsRemoved) {
  Target t;
  WriteFile(t.dir() / ".vrex.old", "left over");
  ASSERT_FALSE(ApplyBytes(kNew, {.TargetPath = t.path()}));
  EXPECT_EQ(ReadFile(t.path()), kNew);
  EXPECT_EQ(t.Names(), std::set<std::string>{"vrex"});
}

#ifndef _WIN32  // symbolic links, which wine does not make
TEST(ApplyTest, TheNewFileHasANameOfItsOwn) {
  // A name that another updater writes, or a link planted to a file elsewhere: neither is opened.
  Target t;
  TempDir elsewhere;
  const fs::path victim = elsewhere.path() / "victim";
  WriteFile(victim, "not to be overwritten");
  fs::create_symlink(victim, t.dir() / ".vrex.new");
  std::vector<fs::path> tried;
  std::optional<ApplyError> failed =
      ApplyBytes(kNew, {.TargetPath = t.path(), .TryRun = [&](const fs::path& new_file) {
                          tried.push_back(new_file);
                          return Status(Ok());
                        }});
  ASSERT_FALSE(failed) << failed->message();
  EXPECT_EQ(ReadFile(victim), "not to be overwritten");
  EXPECT_EQ(ReadFile(t.path()), kNew);
  EXPECT_FALSE(fs::is_symlink(t.path()));
  ASSERT_EQ(tried.size(), 1u);
  EXPECT_EQ(tried[0].parent_path(), t.dir());
  EXPECT_TRUE(tried[0].filename().string().starts_with(".vrex.new-")) << tried[0];
  EXPECT_EQ(t.Names(), (std::set<std::string>{".vrex.new", "vrex"}));
}
#endif

TEST(ApplyTest, Checksums) {
  const std::string sha256 = *Digest(HashFunction::kSHA256, kNew);
  const std::string sha512 = *Digest(HashFunction::kSHA512, kNew);
  const std::string other = *Digest(HashFunction::kSHA256, "something else");
  ASSERT_EQ(sha256.size(), 32u);
  ASSERT_EQ(sha512.size(), 64u);
  struct Case {
    std::string name;
    std::string checksum;
    HashFunction hash;
    std::string error;  // empty: replaced
  };
  // kUnset selects SHA-256, so a SHA-256 digest passes without naming the function. The same 32
  // bytes can't match a 64-byte SHA-512 digest. The unknown function needs a checksum to be
  // noticed, since with an empty one no digest is computed.
  const std::vector<Case> cases = {
      {"none", "", HashFunction::kUnset, ""},
      {"SHA-256 by default", sha256, HashFunction::kUnset, ""},
      {"SHA-512", sha512, HashFunction::kSHA512, ""},
      {"not matching", other, HashFunction::kUnset,
       "Updated file has wrong checksum. Expected: " + Hex(other) + ", got: " + Hex(sha256)},
      {"another function's digest", sha256, HashFunction::kSHA512,
       "Updated file has wrong checksum. Expected: " + Hex(sha256) + ", got: " + Hex(sha512)},
      {"unknown hash function", sha256, static_cast<HashFunction>(99),
       "requested hash function not available"},
  };
  for (const Case& c : cases) {
    Target t;
    std::optional<ApplyError> failed =
        ApplyBytes(kNew, {.TargetPath = t.path(), .Checksum = c.checksum, .Hash = c.hash});
    if (c.error.empty()) {
      ASSERT_FALSE(failed) << c.name << ": " << failed->message();
      EXPECT_EQ(ReadFile(t.path()), kNew) << c.name;
    } else {
      ASSERT_TRUE(failed) << c.name;
      EXPECT_EQ(failed->message(), c.error) << c.name;
      EXPECT_FALSE(RollbackError(*failed)) << c.name;
      EXPECT_EQ(ReadFile(t.path()), kOld) << c.name;
    }
    EXPECT_EQ(t.Names(), std::set<std::string>{"vrex"}) << c.name;
  }
  // Pins the digest to a value made by another tool; the cases above compare Digest only with
  // itself and would miss a consistent mistake.
  EXPECT_EQ(Hex(sha256), "c9b6741bedeb8efb2de410ac471b80eb2fb9286df430d4d03ab1c7cb4408e2e5")
      << "the SHA-256 of \"new executable\" (sha256sum)";
}

TEST(ApplyTest, FailuresBeforeTheFinalRenameLeaveTheTarget) {
  class Broken : public Reader {
   public:
    Result<size_t> Read(std::span<char>) override { return Fail("gzip: invalid checksum"); }
  };
  Target t;
  Broken broken;
  std::optional<ApplyError> failed = Apply(broken, {.TargetPath = t.path()});
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->message(), "gzip: invalid checksum");

  failed = ApplyBytes(kNew, {.TargetPath = t.path(),
                             .Verify = [](std::string_view) { return Status(Fail("no good")); }});
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->message(), "no good");

  // The new file is there, whole and with its mode, when it is tried; refused, it goes again.
  std::string seen;
  failed = ApplyBytes(kNew, {.TargetPath = t.path(), .TryRun = [&](const fs::path& new_file) {
                               seen = ReadFile(new_file);
#ifndef _WIN32  // POSIX modes
                               EXPECT_EQ(fs::status(new_file).permissions() & fs::perms::mask,
                                         static_cast<fs::perms>(0755));
#endif
                               return Status(Fail("does not start"));
                             }});
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->message(), "does not start");
  EXPECT_EQ(seen, kNew);
  EXPECT_EQ(ReadFile(t.path()), kOld);
  EXPECT_EQ(t.Names(), std::set<std::string>{"vrex"});

  failed = ApplyBytes(kNew, {.TargetPath = t.dir() / "missing" / "vrex"});
  ASSERT_TRUE(failed);
  EXPECT_NE(failed->message().find("open " + (t.dir() / "missing" / ".vrex.new-").string()),
            std::string::npos)
      << failed->message();
}

// Where one rename replaces the file it is the only step that can fail there; where the target is
// moved aside first, the move is undone.
TEST(ApplyTest, FailingFinalRenameLeavesTheTarget) {
  Target t;
  int into_place = 0;
  std::optional<ApplyError> failed =
      ApplyBytes(kNew, {.TargetPath = t.path()},
                 FailingRenames([&](const fs::path&, const fs::path& to) -> std::optional<Error> {
                   if (to == t.path() && into_place++ == 0)
                     return Error("rename into place: no space left");
                   return std::nullopt;
                 }));
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->message(), "rename into place: no space left");
  EXPECT_FALSE(RollbackError(*failed));
  EXPECT_EQ(ReadFile(t.path()), kOld);
  EXPECT_EQ(t.Names(), std::set<std::string>{"vrex"});
}

TEST(ApplyTest, FailingRollbackGivesBothErrors) {
  if (platform::kRenameReplacesRunningFile) {
    GTEST_SKIP() << "one rename replaces the target here: nothing is moved aside to roll back";
  }
  Target t;
  std::optional<ApplyError> failed = ApplyBytes(
      kNew, {.TargetPath = t.path()},
      FailingRenames([&](const fs::path& from, const fs::path& to) -> std::optional<Error> {
        if (to != t.path()) return std::nullopt;
        return Error(from.filename().string().starts_with(".vrex.new-") ? "rename into place failed"
                                                                        : "rollback failed");
      }));
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->message(), "rename into place failed");
  std::optional<Error> rollback = RollbackError(*failed);
  ASSERT_TRUE(rollback);
  EXPECT_EQ(rollback->message(), "rollback failed");
  // Both files stay for whoever repairs it.
  EXPECT_EQ(ReadFile(t.dir() / ".vrex.old"), kOld);
  EXPECT_EQ(t.Names().size(), 2u);
}

TEST(ApplyTest, RollbackErrorOnlyForRollbackErrs) {
  EXPECT_FALSE(RollbackError(ApplyError(Error("plain"))));
  ApplyError both = rollbackErr(Error("rename"), Error("rollback"));
  EXPECT_EQ(both.message(), "rename");
  ASSERT_TRUE(RollbackError(both));
  EXPECT_EQ(RollbackError(both)->message(), "rollback");
}

}  // namespace
}  // namespace vrex::updater::goupdate
