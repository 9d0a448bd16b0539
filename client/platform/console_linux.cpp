#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "client/platform/console.h"
#include "client/platform/console_internal.h"

namespace vrex::platform {
namespace {

// Puts the terminal into character-at-a-time mode without echo for as long as it lives; Ctrl-C
// then arrives as a byte, so the editor reports it instead of the process ending.
class RawMode {
 public:
  RawMode() {
    if (::tcgetattr(STDIN_FILENO, &saved_) != 0) return;
    termios raw = saved_;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | IXON);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    active_ = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) == 0;
  }
  ~RawMode() {
    if (active_) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
  }
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;

 private:
  termios saved_{};
  bool active_ = false;
};

bool IsContinuationByte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Removes the last UTF-8 character; gives whether one was removed.
bool PopCharacter(std::string& line) {
  if (line.empty()) return false;
  while (!line.empty() && IsContinuationByte(line.back())) line.pop_back();
  if (!line.empty()) line.pop_back();
  return true;
}

}  // namespace

namespace console_system {

void WriteOut(std::string_view s) {
  while (!s.empty()) {
    ssize_t n = ::write(STDOUT_FILENO, s.data(), s.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    s.remove_prefix(static_cast<size_t>(n));
  }
}

bool ReadByte(char& c) {
  for (;;) {
    ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n == 1) return true;
    if (n < 0 && errno == EINTR) continue;
    return false;
  }
}

Result<std::string> ReadTerminalLine(const std::optional<char>& mask) {
  RawMode raw;
  std::string line;
  char c;
  for (;;) {
    if (!ReadByte(c)) {
      WriteOut("\n");
      return Fail(kReadEndOfInput);
    }
    if (c == '\r' || c == '\n') {
      WriteOut("\n");
      return line;
    }
    if (c == 0x03) {  // Ctrl-C
      WriteOut("\n");
      return Fail(kReadInterrupted);
    }
    if (c == 0x04) {  // Ctrl-D ends input only on an empty line
      if (line.empty()) {
        WriteOut("\n");
        return Fail(kReadEndOfInput);
      }
      continue;
    }
    if (c == 0x7F || c == 0x08) {
      if (PopCharacter(line)) WriteOut("\b \b");
      continue;
    }
    if (static_cast<unsigned char>(c) < 0x20) continue;  // other control keys do nothing
    line.push_back(c);
    if (IsContinuationByte(c)) {
      if (!mask) WriteOut(std::string_view(&c, 1));
      continue;
    }
    WriteOut(mask ? std::string_view(&*mask, 1) : std::string_view(&c, 1));
  }
}

}  // namespace console_system

bool StdinIsTerminal() {
  return ::isatty(STDIN_FILENO) == 1;
}

}  // namespace vrex::platform
