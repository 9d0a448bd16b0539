/*
 * Splits a relative path at the given separator and tests its elements from left to right, then
 * the characters of the path as a whole. The first rule broken decides the refusal, which carries
 * its lines as data and logs nothing. The two wrappers fix the separator to the system's: one
 * reduces the result to yes or no, the other logs the info lines and turns the fatal line into an
 * error.
 */
#include "client/rpc/transfer/upload/file_name_check.h"

#include <array>
#include <utility>

#include "client/logger/logger.h"
#include "client/rpc/transfer/upload/walk.h"
#include "client/util/windows_names.h"

namespace vrex::rpc::transfer {
namespace {

constexpr std::string_view kUseIgnoreFile =
    "you can use a .vrexignore file to ignore files and directories";
constexpr std::string_view kValidCharacters =
    "valid filename characters are\n"
    "A B C D E F G H I J K L M N O P Q R S T U V W X Y Z\n"
    "a b c d e f g h i j k l m n o p q r s t u v w x y z\n"
    "0 1 2 3 4 5 6 7 8 9 . _ -\n"
    "+   [ ] { } ( ) '";

constexpr std::string_view kReservedOnWindows =
    "device names (CON, PRN, AUX, NUL, COM0-COM9, LPT0-LPT9) and names ending in \".\" or \" \" "
    "are not allowed";

// Built at compile time, one flag per byte value. The casts to unsigned char matter here and at
// the lookup: where char is signed, a byte above 0x7F would be a negative index.
constexpr std::array<bool, 256> AllowedBytes() {
  std::array<bool, 256> allowed{};
  for (int c = 'A'; c <= 'Z'; ++c) allowed[c] = true;
  for (int c = 'a'; c <= 'z'; ++c) allowed[c] = true;
  for (int c = '0'; c <= '9'; ++c) allowed[c] = true;
  for (char c : std::string_view("\\.[]{}()'_/ +-")) allowed[static_cast<unsigned char>(c)] = true;
  return allowed;
}

constexpr std::array<bool, 256> kAllowed = AllowedBytes();

}  // namespace

bool MatchesFileNamePattern(std::string_view text) {
  // Without this the loop would accept an empty text.
  if (text.empty()) return false;
  for (char c : text) {
    if (!kAllowed[static_cast<unsigned char>(c)]) return false;
  }
  return true;
}

PathRefusal CheckPathAndFilename(std::string_view relPath, char separator) {
  const bool windows = separator == '\\';
  const auto invalid = [&] { return std::string(relPath) + ": invalid filename character"; };
  size_t start = 0;
  for (;;) {
    // "a/" gives "a" and then an empty last element, so a leading, doubled or trailing separator
    // and an empty path all end in the refusal for empty names.
    size_t end = relPath.find(separator, start);
    const bool last = end == std::string_view::npos;
    if (last) end = relPath.size();
    std::string_view element = relPath.substr(start, end - start);
    if (element.empty()) return {{invalid()}, "empty name is not allowed"};
    // Only elements before the last are directories for certain: ".git/config" is refused,
    // "src/.env" is not.
    if (!last && element.front() == '.') {
      return {{invalid(), "directory whose name begins with \".\" is not allowed"},
              std::string(kUseIgnoreFile)};
    }
    if (windows && util::IsReservedWindowsName(element)) {
      return {{invalid(), std::string(kReservedOnWindows)}, std::string(kUseIgnoreFile)};
    }
    if (last) break;
    start = end + 1;
  }
  // Where "/" separates, a backslash is a character of a name: it would travel as a separator.
  const bool backslash = !windows && relPath.find('\\') != std::string_view::npos;
  if (backslash || !MatchesFileNamePattern(relPath)) {
    return {{invalid(), std::string(kValidCharacters)}, std::string(kUseIgnoreFile)};
  }
  return {};
}

bool PathAndFilenameAccepted(std::string_view relPath) {
  return CheckPathAndFilename(relPath, kPathSeparator).fatal.empty();
}

Status isValidPathAndFilename(std::string_view relPath) {
  PathRefusal refusal = CheckPathAndFilename(relPath, kPathSeparator);
  // An empty fatal line is the only mark of acceptance, so each refusal has to fill it.
  if (refusal.fatal.empty()) return Ok();
  for (const std::string& line : refusal.info) logger::Info(line);
  return Fail(std::move(refusal.fatal));
}

}  // namespace vrex::rpc::transfer
