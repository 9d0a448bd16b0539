#pragma once
// Running a program the way a user would, for process-level tests: arguments, environment,
// standard input, and everything it printed and its exit status afterwards.
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace vrex::testing {

struct ProcessOptions {
  std::vector<std::string> env_set;    // "NAME=value", added to (or replacing in) the environment
  std::vector<std::string> env_unset;  // names removed from the environment
  std::string stdin_data;              // written to standard input, which is then closed
  std::string cwd;                     // working directory; empty: the test's own
  std::chrono::milliseconds timeout{60000};
  // When > 0: send SIGINT to the process this long after it starts. (This and the next: Linux
  // only; the Windows side refuses them.)
  std::chrono::milliseconds interrupt_after{0};
  // When not empty: send SIGINT to the process once its standard output or standard error holds
  // this text (what a user waits to see before pressing Ctrl-C).
  std::string interrupt_on_output;
  // When not empty: send SIGINT once this file exists (a step the process reached).
  std::string interrupt_on_file;
  // What is sent instead of SIGINT (15: SIGTERM, 1: SIGHUP, a closed terminal).
  int interrupt_signal = 2;
};

struct ProcessResult {
  int status = -1;  // exit status; 128 + signal number when killed by a signal
  std::string out;  // standard output
  std::string err;  // standard error
  bool timed_out = false;
  long peak_rss_kib = 0;  // the most memory the process held at once (Linux)
};

ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});

// The lines of `text` (what a program printed), without their line ends.
std::vector<std::string> Lines(const std::string& text);

// The built client (VREX_BUILD_DIR/vrex, or VREX_TEST_CLIENT when set) or another executable of
// the build directory.
std::string BuildFile(const std::string& name);
inline std::string VrexBinary() {
  return BuildFile("vrex");
}
std::string SourceFile(const std::string& relative);

// A fresh directory under the temporary directory, removed with everything in it on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& content);

// Whether the file `path` has the hidden attribute; never where files have none (Linux).
bool IsHidden(const std::filesystem::path& path);

}  // namespace vrex::testing
