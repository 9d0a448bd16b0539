#pragma once
// The process-wide console logger: levelled key=value lines on standard error, one whole line per
// entry (also from several threads). How the process ends is the top of the program's to say.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

#include "client/base/result.h"

namespace vrex::logger {

// Most severe first; an entry is written when its level is at most the threshold.
enum class Level { kPanic, kFatal, kError, kWarning, kInfo, kDebug, kTrace };

std::string_view LevelName(Level level);

void SetLevel(Level level);  // threshold; info at start
Level GetLevel();
void SetColor(bool on);  // the formatter never colours unless forced; kept for --nocolor
bool ColorEnabled();

// Replaces where finished lines go (standard error by default); for tests.
void SetWriter(std::function<void(std::string_view line)> writer);

// A value written bare, or as a double-quoted literal with backslash escapes.
std::string FormatValue(std::string_view value);
// One whole entry with its line feed: time="..." level=... msg=...
std::string FormatEntry(std::chrono::system_clock::time_point when, Level level, std::string_view msg);

void Log(Level level, std::string_view msg);

// Ctrl-C ends the command: from here on only its closing line (LogClosing) is written, so that no
// line another thread was about to write follows the interrupt. Lines already begun come out whole
// before this returns.
void HoldAllButClosing();
// The line that ends the command; written also after HoldAllButClosing.
void LogClosing(Level level, std::string_view msg);

namespace detail {

template <typename T>
constexpr bool kIsText = std::is_convertible_v<const T&, std::string_view>;

inline void AppendText(std::string& out, std::string_view s) { out.append(s); }
inline void AppendText(std::string& out, const Error& e) { out.append(e.message()); }
inline void AppendText(std::string& out, bool b) { out.append(b ? "true" : "false"); }
inline void AppendText(std::string& out, char c) { out.push_back(c); }
template <typename T>
  requires std::is_arithmetic_v<T>
void AppendText(std::string& out, T v) {
  out.append(std::to_string(v));
}
template <typename T>
  requires kIsText<T>
void AppendText(std::string& out, const T& v) {
  out.append(std::string_view(v));
}

}  // namespace detail

// Concatenates the values' text forms, with a blank between two neighbours only when neither is
// text (so "failed:" followed by an error reads "failed:<error>").
template <typename... Args>
std::string Sprint(const Args&... args) {
  std::string out;
  [[maybe_unused]] bool prev_text = true;
  [[maybe_unused]] bool first = true;
  (
      [&] {
        constexpr bool text = detail::kIsText<Args>;
        if (!first && !prev_text && !text) out.push_back(' ');
        detail::AppendText(out, args);
        prev_text = text;
        first = false;
      }(),
      ...);
  return out;
}

// The values' text forms separated by single blanks.
template <typename... Args>
std::string Sprintln(const Args&... args) {
  std::string out;
  [[maybe_unused]] bool first = true;
  (
      [&] {
        if (!first) out.push_back(' ');
        detail::AppendText(out, args);
        first = false;
      }(),
      ...);
  return out;
}

template <typename... A> void Debug(const A&... a) { if (GetLevel() >= Level::kDebug) Log(Level::kDebug, Sprint(a...)); }
template <typename... A> void Debugln(const A&... a) { if (GetLevel() >= Level::kDebug) Log(Level::kDebug, Sprintln(a...)); }
template <typename... A> void Info(const A&... a) { Log(Level::kInfo, Sprint(a...)); }
template <typename... A> void Infoln(const A&... a) { Log(Level::kInfo, Sprintln(a...)); }
template <typename... A> void Print(const A&... a) { Log(Level::kInfo, Sprint(a...)); }
template <typename... A> void Println(const A&... a) { Log(Level::kInfo, Sprintln(a...)); }
template <typename... A> void Warning(const A&... a) { Log(Level::kWarning, Sprint(a...)); }
template <typename... A> void Warningln(const A&... a) { Log(Level::kWarning, Sprintln(a...)); }
template <typename... A> void Error(const A&... a) { Log(Level::kError, Sprint(a...)); }
template <typename... A> void Errorln(const A&... a) { Log(Level::kError, Sprintln(a...)); }

}  // namespace vrex::logger
