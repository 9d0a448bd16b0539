/*
 * Turns a level and a message into one key=value line and hands it to the installed writer or to
 * standard error. Log and LogClosing both go through Write, which drops entries beyond the
 * threshold, formats the line without holding a lock, then checks the hold and emits under
 * g_write_mutex. FormatEntry lays the line out and leaves the quoting of the time stamp and the
 * message to FormatValue. The threshold is atomic, so it can be read without that mutex.
 */
#include "client/logger/logger.h"

#include "client/base/utf8.h"
#include "client/platform/process.h"
#include "client/platform/standard_output.h"

#include <atomic>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace vrex::logger {
namespace {

std::atomic<Level> g_level{Level::kInfo};
std::atomic<bool> g_color{true};
std::mutex g_write_mutex;
std::function<void(std::string_view)> g_writer;  // guarded by g_write_mutex
bool g_closing_only = false;                     // guarded by g_write_mutex

// Blanks, '=', quotes and every non-ASCII byte fall outside this set, so a bare value can't be
// read as a further key=value pair.
bool IsBareChar(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '/' || c == '@' || c == '^' || c == '_' || c == '+';
}

// Decodes one UTF-8 character at s[i]; gives its length, or 0 for an invalid byte.
size_t DecodeUtf8(std::string_view s, size_t i, char32_t& cp) {
  const utf8::Char c = utf8::Read(s, i);
  if (c.kind != utf8::Char::Kind::kValid) return 0;
  cp = c.code_point;
  return c.length;
}

// What is refused here is invisible or could upset the one-line layout, such as the line separator
// U+2028; FormatValue writes it as an escape.
bool IsPrintable(char32_t cp) {
  if (cp < 0x20 || cp == 0x7F) return false;
  if (cp >= 0x80 && cp <= 0xA0) return false;  // C1 controls and no-break space
  if (cp == 0xAD || cp == 0x2028 || cp == 0x2029 || cp == 0xFEFF) return false;
  if (cp >= 0xE000 && cp <= 0xF8FF) return false;  // private use
  if (cp >= 0xFFF9 && cp <= 0xFFFB) return false;
  return true;
}

void AppendHex(std::string& out, unsigned value, int digits) {
  static const char* kHex = "0123456789abcdef";
  // Highest digit first, with leading zeros: 0x85 in 4 digits shifts by 12, 8, 4 and 0 and gives
  // 0085.
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
    out.push_back(kHex[(value >> shift) & 0xF]);
}

}  // namespace

std::string_view LevelName(Level level) {
  switch (level) {
    case Level::kPanic:
      return "panic";
    case Level::kFatal:
      return "fatal";
    case Level::kError:
      return "error";
    case Level::kWarning:
      return "warning";
    case Level::kInfo:
      return "info";
    case Level::kDebug:
      return "debug";
    case Level::kTrace:
      return "trace";
  }
  return "unknown";
}

void SetLevel(Level level) {
  g_level.store(level);
}
Level GetLevel() {
  return g_level.load();
}
void SetColor(bool on) {
  g_color.store(on);
}
bool ColorEnabled() {
  return g_color.load();
}

void SetWriter(std::function<void(std::string_view)> writer) {
  std::lock_guard<std::mutex> lock(g_write_mutex);
  // Waits for a write in progress, so once this returns the former writer is not called again and
  // what it captured may go. An empty function brings back standard error.
  g_writer = std::move(writer);
}

std::string FormatValue(std::string_view value) {
  bool bare = true;
  for (unsigned char c : value) {
    if (!IsBareChar(c)) {
      bare = false;
      break;
    }
  }
  // An empty value has no byte to object to and comes back empty, without quotes.
  if (bare) return std::string(value);
  std::string out;
  out.reserve(value.size() + 2);
  out.push_back('"');
  for (size_t i = 0; i < value.size();) {
    char32_t cp = 0;
    size_t len = DecodeUtf8(value, i, cp);
    // Only the one bad byte is escaped and skipped, so decoding picks up again at the very next
    // byte.
    if (len == 0) {
      out += "\\x";
      AppendHex(out, static_cast<unsigned char>(value[i]), 2);
      ++i;
      continue;
    }
    if (cp == '"' || cp == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(cp));
    } else if (cp == '\n') {
      out += "\\n";
    } else if (cp == '\t') {
      out += "\\t";
    } else if (cp == '\r') {
      out += "\\r";
    } else if (IsPrintable(cp)) {
      out.append(value.substr(i, len));
    } else if (cp < 0x80) {
      // ASCII controls without a short escape, such as 0x07, which becomes \x07.
      out += "\\x";
      AppendHex(out, cp, 2);
    } else if (cp < 0x10000) {
      out += "\\u";
      AppendHex(out, cp, 4);
    } else {
      out += "\\U";
      AppendHex(out, cp, 8);
    }
    i += len;
  }
  out.push_back('"');
  return out;
}

std::string FormatEntry(std::chrono::system_clock::time_point when, Level level,
                        std::string_view msg) {
  using namespace std::chrono;
  std::time_t secs = system_clock::to_time_t(when);
  auto millis = duration_cast<milliseconds>(when.time_since_epoch()).count() % 1000;
  if (millis < 0) millis += 1000;
  const std::tm tm = platform::LocalTime(secs);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d.%03d", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                static_cast<int>(millis));
  std::string line = "time=" + FormatValue(stamp) + " level=" + std::string(LevelName(level));
  if (!msg.empty()) line += " msg=" + FormatValue(msg);
  // Line feeds inside the message were escaped by FormatValue, so this is the only one in the
  // entry.
  line.push_back('\n');
  return line;
}

namespace {

void Write(Level level, std::string_view msg, bool closing) {
  // Levels grow less severe as they rise: at kInfo, kDebug is greater and is dropped. Closing
  // lines are held to the threshold too.
  if (level > GetLevel()) return;
  std::string line = FormatEntry(std::chrono::system_clock::now(), level, msg);
  std::lock_guard<std::mutex> lock(g_write_mutex);
  // Checked under the lock: a thread that formatted its line before the hold but gets the mutex
  // after it must still drop the line.
  if (g_closing_only && !closing) return;
  if (g_writer) {
    // The writer runs with the mutex held, so it must not log or call SetWriter itself: the mutex
    // is not recursive.
    g_writer(line);
  } else {
    // Standard error that can't be written to is no reason to stop.
    (void)platform::WriteStandardError(line);
  }
}

}  // namespace

void Log(Level level, std::string_view msg) {
  Write(level, msg, /*closing=*/false);
}

void HoldAllButClosing() {
  std::lock_guard<std::mutex> lock(g_write_mutex);
  g_closing_only = true;
}

void LogClosing(Level level, std::string_view msg) {
  Write(level, msg, /*closing=*/true);
}

}  // namespace vrex::logger
