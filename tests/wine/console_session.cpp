/*
 * Turns a client's arguments and login folder into the command line and environment that the
 * TerminalSession base is constructed with; ShownText works separately, on output already
 * collected from such a session.
 */
#include "tests/wine/console_session.h"

#include <cstdlib>

namespace vrex::testing {
namespace {

// With 949 the words amount to "cmd /c chcp 949 >nul && vrex.exe args": ">nul" keeps chcp's own
// message out of the session's output, and "&&" starts the client only if chcp succeeded.
std::vector<std::string> ConsoleCommand(const std::vector<std::string>& args, unsigned code_page) {
  if (code_page == 0) return WineCommand(args);
  // wine joins the words into the interpreter's command line, quoting those with blanks.
  std::vector<std::string> words = {VREX_WINE_RUN,
                                    "cmd",
                                    "/c",
                                    "chcp",
                                    std::to_string(code_page),
                                    ">nul",
                                    "&&",
                                    WindowsPath(VREX_WINDOWS_EXE)};
  words.insert(words.end(), args.begin(), args.end());
  return words;
}

std::vector<std::string> ConsoleEnvironment(const WindowsClient& client) {
  std::vector<std::string> env = {client.AuthDirVariable(), "LANG=C.UTF-8",
                                  "HOME=" + std::string(std::getenv("HOME")),
                                  "PATH=" + std::string(std::getenv("PATH"))};
  if (const char* prefix = std::getenv("VREX_WINEPREFIX")) {
    env.push_back("VREX_WINEPREFIX=" + std::string(prefix));
  }
  return env;
}

}  // namespace

std::string ShownText(const std::string& output) {
  std::string text;
  for (size_t i = 0; i < output.size(); ++i) {
    // For "\x1b[?25lab" the scan skips "?25", stops on the final byte "l", and the loop's own
    // increment passes it, leaving "ab". A sequence cut off by the end of the output is dropped;
    // an escape without "[" is kept.
    if (output[i] == '\x1b' && i + 1 < output.size() && output[i + 1] == '[') {
      i += 2;
      while (i < output.size() && !(output[i] >= 0x40 && output[i] <= 0x7E)) ++i;
      continue;
    }
    text.push_back(output[i]);
  }
  return text;
}

ConsoleSession::ConsoleSession(const WindowsClient& client, const std::vector<std::string>& args,
                               unsigned code_page)
    : TerminalSession(ConsoleCommand(args, code_page), ConsoleEnvironment(client),
                      {.time_limit = std::chrono::seconds(60)}) {}

}  // namespace vrex::testing
