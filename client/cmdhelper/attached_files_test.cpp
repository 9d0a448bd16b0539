/*
 * Runs the file reader and the flag rewriting against real files in a temporary directory. The
 * fixture creates the files and returns their full paths, which the tests pass on either directly
 * or as flag values. Error texts are compared in full, since they are what the command ends with.
 */
#include "client/cmdhelper/attached_files.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <filesystem>

#include "tests/support/process.h"

namespace vrex::cmdhelper {
namespace {

using ::protocol::ExecuteRequest;

// Appends one text flag; the order of the calls is the order in which AttachDatasetChangeFiles
// meets the flags.
void AddText(ExecuteRequest& request, const std::string& name, const std::string& value) {
  auto* flag = request.add_flags()->mutable_varstring();
  flag->set_name(name);
  flag->set_value(value);
}

class AttachedFilesTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& relative) const { return (dir_.path() / relative).string(); }
  // Creates the parent directories first, so "m/evaluation.py" needs no setup, and returns the
  // full path for use as a flag value or in an expected message.
  std::string Write(const std::string& relative, const std::string& content) const {
    std::filesystem::create_directories((dir_.path() / relative).parent_path());
    vrex::testing::WriteFile(dir_.path() / relative, content);
    return Path(relative);
  }
  // The framework builds a new fixture for each test, so files written by one test are not seen by
  // another.
  vrex::testing::TempDir dir_;
};

TEST_F(AttachedFilesTest, ReadAttachedFileRefusals) {
  const std::string good = Write("m/evaluation.py", "def f(): pass\n");
  const std::string wrong = Write("m/eval.py", "x");
  std::filesystem::create_directory(Path("dir.py"));
  // A directory with the accepted name: its refusal can come only from the type check, not from
  // the name check.
  std::filesystem::create_directory(Path("evaluation.py"));

  struct Case {
    std::string path;
    std::string error;
  };
  // One case for each refusal in the order of the checks: existence, type, then name.
  std::vector<Case> cases = {
      {Path("missing/evaluation.py"), Path("missing/evaluation.py") + ": no such a file"},
      {Path("evaluation.py"), Path("evaluation.py") + ": not a regular file"},
      {wrong, std::string(kEvaluationWrongName)},
  };
#ifndef _WIN32  // wine makes no symbolic links
  std::filesystem::create_directories(Path("l"));
  // The target is a file that would be accepted under its own path, so the refusal shows that the
  // link is not followed.
  std::filesystem::create_symlink(good, Path("l/evaluation.py"));
  cases.push_back({Path("l/evaluation.py"), Path("l/evaluation.py") + ": not a regular file"});
#endif
  for (const Case& c : cases) {
    Result<std::string> r =
        ReadAttachedFile(c.path, kEvaluationFileName, kEvaluationWrongName, ": file read error");
    ASSERT_FALSE(r.ok()) << c.path;
    EXPECT_EQ(r.error().message(), c.error);
  }
  // The good file comes last, with its content compared whole, including the final newline.
  Result<std::string> r =
      ReadAttachedFile(good, kEvaluationFileName, kEvaluationWrongName, ": read error");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, "def f(): pass\n");
}

#ifndef _WIN32  // POSIX modes
TEST_F(AttachedFilesTest, UnreadableFileGivesTheCallersReadErrorText) {
  // Mode bits do not stop root, so the open would succeed and the test would fail for no fault of
  // the code.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  const std::string path = Write("evaluation.py", "x");
  std::filesystem::permissions(path, std::filesystem::perms::none);
  // The file passes the type and name checks, which need no read permission on it, and fails only
  // when opened. The suffix differs from the one AttachDatasetChangeFiles uses, which shows that
  // the caller's text is the one reported.
  Result<std::string> r =
      ReadAttachedFile(path, kEvaluationFileName, kEvaluationWrongName, ": read error");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), path + ": read error");
}
#endif

TEST_F(AttachedFilesTest, BuiltInMetricsStayAsTheyAre) {
  // No file of either name is created, so an attempt to read one would show up as an error.
  for (const char* metric : {"mse", "accuracy"}) {
    ExecuteRequest request;
    AddText(request, "eval-metric", metric);
    ASSERT_TRUE(AttachDatasetChangeFiles(request).ok());
    EXPECT_EQ(request.flags(0).varstring().value(), metric);
    EXPECT_EQ(request.files_size(), 0);
  }
}

TEST_F(AttachedFilesTest, BothFilesAttachInFlagOrder) {
  // The explicit length 7 keeps the zero byte and the two letters after it; built from the bare
  // literal, the string would end after "load".
  const std::string loader = Write("a/data_loader.py", std::string("load\0er", 7));
  const std::string metric = Write("b/evaluation.py", "metric");
  ExecuteRequest request;
  AddText(request, "data-loader", loader);
  // Takes index 1 among the flags, so the text flags checked below are at 0, 2 and 3.
  request.add_flags()->mutable_varbool()->set_name("force");
  AddText(request, "description", "./b/evaluation.py");  // other text options are left alone
  AddText(request, "eval-metric", metric);
  ASSERT_TRUE(AttachDatasetChangeFiles(request).ok());

  EXPECT_EQ(request.flags(0).varstring().value(), "data_loader.py");
  EXPECT_EQ(request.flags(2).varstring().value(), "./b/evaluation.py");
  EXPECT_EQ(request.flags(3).varstring().value(), "custom");
  // Two files from four flags: the boolean and the description add none.
  ASSERT_EQ(request.files_size(), 2);
  EXPECT_EQ(request.files(0).name(), "data_loader.py");
  EXPECT_EQ(request.files(0).content(), std::string("load\0er", 7));
  EXPECT_EQ(request.files(1).name(), "evaluation.py");
  EXPECT_EQ(request.files(1).content(), "metric");
}

TEST_F(AttachedFilesTest, FileProblemsFail) {
  std::filesystem::create_directory(Path("loader"));
  const std::string wrongLoader = Write("loader.py", "x");
  const std::string wrongMetric = Write("metrics/eval.py", "x");
  // Each value fails a different way: a directory, a missing path, two wrong names, and a metric
  // whose capitals make it a path. The directory is also misnamed, which pins the order of the
  // type and name checks.
  struct Case {
    const char* flag;
    std::string value;
    std::string message;
  } cases[] = {
      {"data-loader", Path("loader"), Path("loader") + ": not a regular file"},
      {"data-loader", Path("nothing"), Path("nothing") + ": no such a file"},
      {"data-loader", wrongLoader, "data loader filename shoud be data_loader.py"},
      {"eval-metric", wrongMetric, "evaluation metric filename should be evaluation.py"},
      {"eval-metric", "MSE", "MSE: no such a file"},
  };
  for (const Case& c : cases) {
    // A new request for each case, so flags of an earlier one cannot cause the failure.
    ExecuteRequest request;
    AddText(request, c.flag, c.value);
    Status attached = AttachDatasetChangeFiles(request);
    ASSERT_FALSE(attached.ok()) << c.flag << " " << c.value;
    EXPECT_EQ(attached.error().kind(), ErrorKind::kFailed);
    EXPECT_EQ(attached.error().message(), c.message);
  }
}

}  // namespace
}  // namespace vrex::cmdhelper
