/*
 * Tests saving, loading and clearing the login record on a real directory. The fixture gives each
 * test a fresh directory and points VREX_AUTH_DIR at it, so the functions under test find it the
 * way the client does. The tests compare the exact bytes of the record file, what a load returns,
 * and the names left in the directory, which shows that no temporary, lock or old certificate file
 * stays behind. The last test runs several helper processes against one directory to show that
 * readers see only whole records.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

#include "client/authinfo/authinfo.h"
#include "client/authinfo/record_format.h"
#include "client/platform/files.h"
#include "client/platform/system.h"
#include "client/util/home.h"
#include "protocol/front.pb.h"
#include "tests/support/environment.h"
#include "tests/support/process.h"

namespace vrex::authinfo {
namespace {

namespace fs = std::filesystem;

// Path of the helper program, given by the build as a macro; its "churn" command saves and reloads
// records in a loop.
const std::string kHelper = AUTHINFO_TEST_HELPER;

// What ClearAuthInfo leaves on disk. SaveAuthInfo sets all eight fields, so the cleared ones are
// empty texts and zeros, not null. The encoding stays "UTF-8", but the empty token, address and
// certificate make the record count as logged out.
constexpr std::string_view kClearedFile =
    "{\"serverAddress\":\"\",\"certificate\":\"\",\"token\":\"\",\"encoding\":\"UTF-8\","
    "\"sizeOfUploadableFileChunk\":0,\"maxNumberOfUploadableSourceFiles\":0,"
    "\"maxTotalSizeOfUploadableSourceFiles\":0,\"maxTotalSizeOfUploadableDatasetFiles\":0}\n";

// Sorted, because directory_iterator gives the entries in no fixed order and the tests compare
// whole lists.
std::vector<std::string> DirectoryNames(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

::protocol::LoginResponse Response(const std::string& token) {
  ::protocol::LoginResponse response;
  response.set_success(true);
  response.set_token(token);
  auto* r = response.mutable_restrictions();
  // Four different limits, so that two swapped fields would show up in the comparisons.
  r->set_size_of_uploadable_file_chunk(65536);
  r->set_max_number_of_uploadable_source_files(1000);
  r->set_max_total_size_of_uploadable_source_files(1073741824);
  r->set_max_total_size_of_uploadable_dataset_files(5);
  return response;
}

// Each test has its own login directory.
class StoreTest : public ::testing::Test {
 protected:
  fs::path File(const char* name) const { return dir_.path() / name; }

  // Must stay declared before `auth_dir_`, whose initializer uses its path; members are
  // initialized in declaration order.
  testing::TempDir dir_;
  testing::ScopedEnv auth_dir_{"VREX_AUTH_DIR", util::PathToUtf8(dir_.path())};
};

TEST_F(StoreTest, ClearWritesTheClearedRecordOwnerOnly) {
  testing::WriteFile(File(".vrex_cert"), "old layout");
  // A longer record before: clearing must not leave its tail behind.
  auto response = Response(std::string(5000, 't'));
  // The token alone is longer than the whole cleared record, so writing over the old file without
  // cutting it would leave visible remains.
  ASSERT_TRUE(SaveAuthInfo("front:10001", "PEM", "UTF-8", &response).ok());
  ASSERT_TRUE(ClearAuthInfo().ok());
  EXPECT_EQ(testing::ReadFile(File(".vrex_auth")), kClearedFile);
#ifndef _WIN32  // POSIX modes; a Windows file takes the security of its directory
  EXPECT_EQ(fs::status(File(".vrex_auth")).permissions() & fs::perms::mask,
            fs::perms::owner_read | fs::perms::owner_write);
#endif
  // The old certificate file is gone too, since saving removes it.
  EXPECT_EQ(DirectoryNames(dir_.path()), std::vector<std::string>{".vrex_auth"});

  const LoadedAuthInfo stored = LoadAuthInfo();
  auto loaded = stored.Record();
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.error().message(), "Please login first");
}

TEST_F(StoreTest, SavedRecordLoads) {
  testing::WriteFile(File(".vrex_cert"), "old layout");
  auto response = Response("h.p.s");
  // The certificate has a line feed and HTML characters on purpose: as base64 none of them needs a
  // JSON escape. Its 19 bytes are six groups of three and one byte over, giving 28 characters that
  // end in "==".
  ASSERT_TRUE(SaveAuthInfo("front:10001", "-----BEGIN-----\n<&>", "CP949", &response).ok());
  EXPECT_EQ(testing::ReadFile(File(".vrex_auth")),
            "{\"serverAddress\":\"front:10001\",\"certificate\":\"LS0tLS1CRUdJTi0tLS0tCjwmPg==\","
            "\"token\":\"h.p.s\",\"encoding\":\"CP949\",\"sizeOfUploadableFileChunk\":65536,"
            "\"maxNumberOfUploadableSourceFiles\":1000,\"maxTotalSizeOfUploadableSourceFiles\":"
            "1073741824,\"maxTotalSizeOfUploadableDatasetFiles\":5}\n");

  // Put back after the save, to show that a load removes it as well.
  testing::WriteFile(File(".vrex_cert"), "old layout");
  const LoadedAuthInfo stored = LoadAuthInfo();
  auto loaded = stored.Record();
  ASSERT_TRUE(loaded.ok()) << loaded.error().message();
  EXPECT_EQ(**loaded, (AuthInfo{"front:10001", "-----BEGIN-----\n<&>", "h.p.s", "CP949", 65536,
                                1000, 1073741824, 5}));
  EXPECT_EQ(DirectoryNames(dir_.path()), std::vector<std::string>{".vrex_auth"});
}

// A record file that was marked hidden (as Windows users do with dot files) is saved over and
// stays hidden; the new record loads.
TEST_F(StoreTest, HiddenRecordIsSavedOverAndLoads) {
  auto first = Response("first.p.s");
  ASSERT_TRUE(SaveAuthInfo("front:1", "PEM", "UTF-8", &first).ok());
  ASSERT_TRUE(platform::SetHidden(File(".vrex_auth")).ok());

  auto second = Response("second.p.s");
  Status saved = SaveAuthInfo("front:2", "PEM", "CP949", &second);
  ASSERT_TRUE(saved.ok()) << saved.error().message();
  const LoadedAuthInfo stored = LoadAuthInfo();
  auto loaded = stored.Record();
  ASSERT_TRUE(loaded.ok()) << loaded.error().message();
  EXPECT_EQ(**loaded,
            (AuthInfo{"front:2", "PEM", "second.p.s", "CP949", 65536, 1000, 1073741824, 5}));
  // On other platforms only the saving, loading and clearing are checked, not the hidden mark.
  if (platform::kWindows) {
    EXPECT_TRUE(testing::IsHidden(File(".vrex_auth")));
  }
  // Cleared the same way.
  ASSERT_TRUE(ClearAuthInfo().ok());
  EXPECT_EQ(testing::ReadFile(File(".vrex_auth")), kClearedFile);
  EXPECT_EQ(DirectoryNames(dir_.path()), std::vector<std::string>{".vrex_auth"});
}

// Both records are read with DecodeAuthInfo instead of LoadAuthInfo, because the second has an
// empty token and a load would refuse it as logged out, hiding its fields.
TEST_F(StoreTest, AbsentResponseOrRestrictionsGiveEmptyTokenAndZeroLimits) {
  ::protocol::LoginResponse no_restrictions;
  no_restrictions.set_token("tok");
  ASSERT_TRUE(SaveAuthInfo("a:1", "c", "UTF-8", &no_restrictions).ok());
  auto info = DecodeAuthInfo(testing::ReadFile(File(".vrex_auth")));
  ASSERT_TRUE(info.ok());
  EXPECT_EQ(*info, (AuthInfo{"a:1", "c", "tok", "UTF-8", 0, 0, 0, 0}));

  // Without a response the token is stored as empty text, not as null, and the limits are again 0.
  ASSERT_TRUE(SaveAuthInfo("a:1", "c", "UTF-8", nullptr).ok());
  info = DecodeAuthInfo(testing::ReadFile(File(".vrex_auth")));
  ASSERT_TRUE(info.ok());
  EXPECT_EQ(*info, (AuthInfo{"a:1", "c", "", "UTF-8", 0, 0, 0, 0}));
}

TEST_F(StoreTest, LoadFailuresCreateNothing) {
  testing::WriteFile(File(".vrex_cert"), "old layout");
  const LoadedAuthInfo stored = LoadAuthInfo();
  auto loaded = stored.Record();
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.error().message(), "Please login first");
  // An empty directory shows two things: the failed load still removed the old certificate file,
  // and it left neither a record nor a lock file.
  EXPECT_TRUE(DirectoryNames(dir_.path()).empty());

  // A record with a key too many, and one without a token.
  const std::string refused[] = {
      R"({"serverAddress":"s:1","certificate":"UEVN","token":"t","encoding":"UTF-8","x":0})",
      R"({"serverAddress":"s:1","certificate":"UEVN","encoding":"UTF-8"})",
  };
  // The first text fails in DecodeAuthInfo on the unknown key "x". The second decodes, but
  // IsLoggedIn refuses it for want of a token. The user sees the same message for both.
  for (const std::string& text : refused) {
    testing::WriteFile(File(".vrex_auth"), text + "\n");
    // The loaded value is a temporary that ends with this statement, so a record pointer taken
    // this way could not be used afterwards; only the error is looked at here.
    loaded = LoadAuthInfo().Record();
    ASSERT_FALSE(loaded.ok()) << text;
    EXPECT_EQ(loaded.error().message(), "Please login first");
  }
}

// Runs each state of the record file through a load. Record() fails in all four, and
// NoRecordReason() alone separates nothing stored (empty) from a file that is there but could not
// be read.
TEST_F(StoreTest, NoRecordReasonTellsNothingStoredFromUnreadable) {
  const struct {
    const char* what;
    std::function<void()> make;
    std::string reason;  // "*": any non-empty text
  } cases[] = {
      {"no file", [] {}, ""},
      {"logged out", [] { ASSERT_TRUE(ClearAuthInfo().ok()); }, ""},
      {"malformed", [this] { testing::WriteFile(File(".vrex_auth"), "{\"token\":"); },
       "malformed login record"},
      {"not a file", [this] { fs::create_directory(File(".vrex_auth")); }, "*"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // remove_all, because the previous case may have left a directory at this name; it also
    // accepts that nothing is there.
    fs::remove_all(File(".vrex_auth"));
    c.make();
    const LoadedAuthInfo loaded = LoadAuthInfo();
    ASSERT_FALSE(loaded.Record().ok());
    if (c.reason == "*") {
      EXPECT_NE(loaded.NoRecordReason(), "");
    } else {
      EXPECT_EQ(loaded.NoRecordReason(), c.reason);
    }
  }
}

// A loaded value is a snapshot: neither a later save nor a later clear changes what it answers.
TEST_F(StoreTest, LoadedValueKeepsWhatWasRead) {
  ASSERT_TRUE(SaveAuthInfo("first:1", "c", "UTF-8", nullptr).ok());
  // No token yet, so this load fails, and stays failed after a save.
  const LoadedAuthInfo tokenless = LoadAuthInfo();
  EXPECT_FALSE(tokenless.Record().ok());
  auto response = Response("tok");
  ASSERT_TRUE(SaveAuthInfo("first:1", "c", "UTF-8", &response).ok());
  EXPECT_FALSE(tokenless.Record().ok());

  // Not const, unlike the other loaded values, because it is moved from below.
  LoadedAuthInfo loaded = LoadAuthInfo();
  ASSERT_TRUE(loaded.Record().ok());
  const AuthInfo* record = *loaded.Record();
  // Later changes to the file are not seen by a loaded value, and moving it keeps the record.
  ASSERT_TRUE(ClearAuthInfo().ok());
  const LoadedAuthInfo moved = std::move(loaded);
  auto again = moved.Record();
  ASSERT_TRUE(again.ok());
  // Compares the pointers, not the contents: the record is held by a unique_ptr, so a move hands
  // over the same object and pointers taken before stay valid.
  EXPECT_EQ(*again, record);
  EXPECT_EQ(GetServerAddress(*again), "first:1");
  // A fresh load does see the cleared file, so the value above really kept its own copy.
  EXPECT_FALSE(LoadAuthInfo().Record().ok());
}

// Three ways in which saving can't work: a relative directory, a directory that doesn't exist, and
// a record name taken by a directory. Each must come back as an error.
TEST_F(StoreTest, UnusableLoginDirectory) {
  auth_dir_.Set("relative/dir");
  Status saved = SaveAuthInfo("a:1", "c", "UTF-8", nullptr);
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error().message(), "Lockfiles must be given as absolute path names");
  EXPECT_FALSE(LoadAuthInfo().Record().ok());

  // Saving doesn't create the login directory.
  auth_dir_.Set(util::PathToUtf8(File("missing")));
  EXPECT_FALSE(SaveAuthInfo("a:1", "c", "UTF-8", nullptr).ok());

  // The record file can't be created although the lock can be taken.
  fs::create_directory(File(".vrex_auth"));
  auth_dir_.Set(util::PathToUtf8(dir_.path()));
  EXPECT_FALSE(SaveAuthInfo("a:1", "c", "UTF-8", nullptr).ok());
  // The directory that held the name is still there, and the failed save left no temporary file
  // beside it.
  EXPECT_EQ(DirectoryNames(dir_.path()), std::vector<std::string>{".vrex_auth"});
}

// ClearAuthInfo saves through SaveAuthInfo and passes on its error, kind and message unchanged.
TEST_F(StoreTest, ClearFailureIsReturned) {
  auth_dir_.Set("relative/dir");
  Status cleared = ClearAuthInfo();
  ASSERT_FALSE(cleared.ok());
  EXPECT_EQ(cleared.error().kind(), ErrorKind::kFailed);
  EXPECT_EQ(cleared.error().message(), "Lockfiles must be given as absolute path names");
}

// An unknown login directory is not "not logged in": its own line is what the user must see.
TEST_F(StoreTest, UnknownLoginDirectoryKeepsItsError) {
  auth_dir_.Set("");
  const LoadedAuthInfo stored = LoadAuthInfo();
  // Asked twice, because Record() answers from the stored error and must give the same line on
  // each call.
  for (int call = 0; call < 2; ++call) {
    Result<const AuthInfo*> loaded = stored.Record();
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error().message(), "VREX_AUTH_DIR environment variable is not valid");
  }
  Status saved = SaveAuthInfo("a:1", "c", "UTF-8", nullptr);
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error().message(), "VREX_AUTH_DIR environment variable is not valid");
}

// Something else than a regular file at the record's name is no "not logged in": the user must
// be told which file to remove. A plain logged-out state says nothing.
TEST_F(StoreTest, RecordThatIsNoRegularFileKeepsItsError) {
  // With no record file the user is merely logged out, which Readable() doesn't count as an error
  // although Record() fails.
  EXPECT_TRUE(LoadAuthInfo().Readable().ok());
  fs::create_directory(File(".vrex_auth"));
  const std::string line = File(".vrex_auth").string() + ": not a regular file";
  const LoadedAuthInfo stored = LoadAuthInfo();
  Result<const AuthInfo*> loaded = stored.Record();
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.error().message(), line);
  // Readable() gives the same line as Record(), since both return the one stored error.
  Status readable = stored.Readable();
  ASSERT_FALSE(readable.ok());
  EXPECT_EQ(readable.error().message(), line);
  // The load only refuses the directory; it doesn't remove it.
  EXPECT_EQ(DirectoryNames(dir_.path()), std::vector<std::string>{".vrex_auth"});
}

TEST_F(StoreTest, ProcessesSavingAndLoadingAtOnceSeeWholeRecords) {
  // Six processes with 40 rounds each make 240 saves, each followed by a load. The helper's tokens
  // differ in length by process and round (process 5 pads its last one with 5 * 97 + 39 * 31 =
  // 1694 characters), so a mixed or cut record would not match itself.
  constexpr int kProcesses = 6;
  std::vector<std::thread> runs;
  // Sized before the threads start: each thread writes only its own element, and the vector never
  // grows under them.
  std::vector<testing::ProcessResult> results(kProcesses);
  for (int i = 0; i < kProcesses; ++i) {
    // `i` is captured by value, since the loop changes it while the threads run.
    runs.emplace_back([&, i] {
      results[i] = testing::RunProcess({kHelper, "churn", std::to_string(i), "40"});
    });
  }
  // All threads must be joined before their results are read.
  for (auto& run : runs) run.join();
  // The helper ends with status 1 at its first failed save or bad read, and its output then says
  // which.
  for (const auto& r : results) EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(DirectoryNames(dir_.path()), std::vector<std::string>{".vrex_auth"});
}

}  // namespace
}  // namespace vrex::authinfo
