/*
 * Decides whether a dataset name or tag text is acceptable and words the refusal. The two Refusal
 * functions only compute a result, testing their rules in a fixed order and stopping at the first
 * one broken; the check functions pass that result through Enforce, which does the logging and
 * turns it into a Status. The NFS help is separate: it logs lines and then blocks the calling
 * thread.
 */
#include "client/cmd/commands/dataset_rules.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>
#include <vector>

#include "client/logger/logger.h"
#include "client/version/build_values.h"

namespace vrex::cmd::commands {
namespace {

// Entries must be lower case, as only the user's text is lowered before comparing.
constexpr std::array<std::string_view, 17> kReservedDatasetWords = {
    "vrex",     "dataset",  "data",  "evaluation", "none",  "setting",
    "settings", "terminal", "graph", "diff",       "infer", "datasets",
    "docs",     "download", "intro", "login",      "signup"};
constexpr std::array<std::string_view, 1> kReservedTagWords = {"none"};

// Shown to the user only; AllowedCharacters holds the actual rule, so the two must change
// together.
constexpr std::string_view kValidCharacterLines =
    "A B C D E F G H I J K L M N O P Q R S T U V W X Y Z\n"
    "a b c d e f g h i j k l m n o p q r s t u v w x y z\n"
    "0 1 2 3 4 5 6 7 8 9 _ -";

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

template <size_t N>
bool Reserved(const std::array<std::string_view, N>& words, std::string_view text) {
  // Matches whole words: "Data" becomes "data" and is refused, "data2" is not.
  return std::find(words.begin(), words.end(), Lower(text)) != words.end();
}

// One or more ASCII letters, digits, "_" or "-".
bool AllowedCharacters(std::string_view text) {
  // The empty test is needed because all_of is true for an empty range.
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
  });
}

Status Enforce(const std::optional<Refusal>& refusal) {
  if (!refusal) return Ok();
  if (!refusal->info.empty()) logger::Info(refusal->info);
  return Fail(refusal->fatal);
}

}  // namespace

std::optional<Refusal> DatasetNameRefusal(std::string_view name) {
  if (Reserved(kReservedDatasetWords, name)) {
    return Refusal{"", logger::Sprint("cannot use keyword as a dataset name: ", name)};
  }
  if (name.size() > kMaxDatasetNameBytes) {
    return Refusal{"", logger::Sprint("too long dataset name: ", name)};
  }
  if (!AllowedCharacters(name)) {
    return Refusal{
        logger::Sprint("invalid dataset name: ", name),
        logger::Sprint("valid characters in a dataset name are\n", kValidCharacterLines)};
  }
  return std::nullopt;
}

std::optional<Refusal> DatasetTagRefusal(std::string_view tags) {
  // Must come first: front() and back() are undefined on an empty view.
  if (tags.empty()) return std::nullopt;
  if (tags.front() != '#') return Refusal{"", "tag should start with #"};
  // Also catches "#" alone, whose first and last character are the same.
  if (tags.back() == '#') return Refusal{"", logger::Sprint("empty tag at the end: ", tags)};

  std::vector<std::string_view> parts;
  for (size_t start = 1;;) {
    size_t hash = tags.find('#', start);
    // At the last tag `hash` is npos and substr stops at the end of the text. For "#ok#t" the
    // pieces are [1, 3) "ok" and, from 4, "t".
    parts.push_back(tags.substr(start, hash - start));
    if (hash == std::string_view::npos) break;
    start = hash + 1;
  }
  if (parts.size() > kMaxTags) {
    return Refusal{"", logger::Sprint("too many number of tags: ", tags)};
  }
  for (std::string_view tag : parts) {
    if (tag.size() > kMaxTagBytes) {
      return Refusal{"", logger::Sprint("too long tag. maximum length of a tag is ",
                                        std::to_string(kMaxTagBytes))};
    }
    if (Reserved(kReservedTagWords, tag)) {
      return Refusal{"", logger::Sprint("cannot use keyword as a tag: ", tag)};
    }
    // Also refuses the empty piece between the two signs in "#a##b".
    if (!AllowedCharacters(tag)) {
      return Refusal{logger::Sprint("invalid tag: ", tag),
                     logger::Sprint("valid characters in a tag are\n", kValidCharacterLines)};
    }
  }
  return std::nullopt;
}

Status checkDatasetName(std::string_view name) {
  return Enforce(DatasetNameRefusal(name));
}

Status checkDatasetTag(std::string_view tags) {
  return Enforce(DatasetTagRefusal(tags));
}

void ShowNFSDatasetHelpMessage() {
  ShowNFSDatasetHelpMessage(build::kNfsDatasetHelp,
                            [] { std::this_thread::sleep_for(std::chrono::seconds(11)); });
}

void ShowNFSDatasetHelpMessage(std::span<const std::string_view> lines,
                               const std::function<void()>& pause) {
  if (lines.empty()) return;
  for (std::string_view line : lines) logger::Info(line);
  pause();
}

}  // namespace vrex::cmd::commands
