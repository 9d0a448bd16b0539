#pragma once
// What a pushed dataset may be called and tagged with, and the help shown before a push.
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "client/base/result.h"

namespace vrex::cmd::commands {

inline constexpr size_t kMaxDatasetNameBytes = 20;
inline constexpr size_t kMaxTagBytes = 50;
inline constexpr size_t kMaxTags = 6;

// Why a name or tag text is refused: an optional info line, then the fatal line.
struct Refusal {
  std::string info;  // empty: none
  std::string fatal;
};

// The first rule `name` breaks, or nothing: a reserved word (compared in lower case), more than
// 20 bytes, a character other than ASCII letters, digits, "_" and "-" (an empty name too).
std::optional<Refusal> DatasetNameRefusal(std::string_view name);

// The same for the "tags" option's text: "" (no tags) or tags each introduced by "#"
// ("#mnist#images"), at most 6, each at most 50 bytes, not a reserved word, and of the same
// characters as a name.
std::optional<Refusal> DatasetTagRefusal(std::string_view tags);

// The checks as the push runs them: the info line (if any) is logged, the fatal line returned.
Status checkDatasetName(std::string_view name);
Status checkDatasetTag(std::string_view tags);

// Logs each line of the built-in NFS dataset help at info level, then gives the user time to
// read them (11 seconds). Without lines it returns at once.
void ShowNFSDatasetHelpMessage();
// The same with the lines and the pause given (for tests).
void ShowNFSDatasetHelpMessage(std::span<const std::string_view> lines,
                               const std::function<void()>& pause);

}  // namespace vrex::cmd::commands
