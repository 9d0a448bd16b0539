/*
 * Turns the level sets of the command catalog into wording for the manual pages and the README.
 * The constructor gathers the levels that commands name, and that list is the yardstick for the
 * rest: a command or option whose set equals it gets no remark. Both table writers walk the list
 * from the highest level down and name what each step adds, while per-command phrases come from
 * the same helpers, so pages and README agree.
 */
#include "tools/manpages/levels.h"

#include <algorithm>

namespace vrex::manpages {
namespace {

std::vector<uint8_t> Levels(const protocol::SetUint8* set) {
  // A missing set becomes an empty list, which reads as "no level", not as unlimited. Sorted order
  // lets callers compare lists with ==.
  return set == nullptr ? std::vector<uint8_t>() : set->GetAllAsSortedSlice();
}

std::string Times(int64_t count) {
  if (count == 1) return "once";
  if (count == 2) return "twice";
  return std::to_string(count) + " times";
}

// The option's mark, or empty when every level may give it in every way.
std::string OptionPhrase(const protocol::Flag& flag, const std::vector<uint8_t>& every) {
  std::vector<uint8_t> levels = Levels(flag.GetRequiredLevels());
  std::string out = levels == every ? "" : "for user " + LevelsPhrase(levels);
  if (flag.GetKind() != protocol::FlagKind::kCount) return out;
  const auto& counts = static_cast<const protocol::FlagCount&>(flag).GetCountRequiredLevels();
  bool limited = false;
  std::string by_count;
  // With flag levels 0 to 2 and the entries 1: {0,1,2} and 3: {0}, the result is "for user levels
  // 0 to 2; given once: levels 0 to 2, 3 times: level 0 only, any other number of times: no
  // level".
  for (const auto& [count, set] : counts) {
    std::vector<uint8_t> allowed = set.GetAllAsSortedSlice();
    if (allowed != levels) limited = true;
    by_count += (by_count.empty() ? "" : ", ") + Times(count) + ": " + LevelsPhrase(allowed);
  }
  // A single entry for one use, at the flag's own levels, says nothing that the first part does
  // not.
  if (!limited && counts.size() == 1 && counts.begin()->first == 1) return out;
  // A count that has no entry is allowed to no level.
  by_count += ", any other number of times: no level";
  return (out.empty() ? "" : out + "; ") + "given " + by_count;
}

}  // namespace

std::string LevelsPhrase(const std::vector<uint8_t>& levels) {
  if (levels.empty()) return "no level";
  if (levels.size() == 1) return "level " + std::to_string(levels[0]) + " only";
  bool run = true;
  // Needs ascending input. {0,1,2} gives "levels 0 to 2", {0,1} is too short for a range and gives
  // "levels 0 and 1", and {0,2,3} has a gap and gives "levels 0, 2 and 3".
  for (size_t i = 1; i < levels.size(); ++i) run = run && levels[i] == levels[i - 1] + 1;
  std::string out = "levels ";
  if (run && levels.size() > 2) {
    return out + std::to_string(levels.front()) + " to " + std::to_string(levels.back());
  }
  for (size_t i = 0; i < levels.size(); ++i) {
    if (i > 0) out += i + 1 == levels.size() ? " and " : ", ";
    out += std::to_string(levels[i]);
  }
  return out;
}

LevelTable::LevelTable(const protocol::Catalog& catalog) : catalog_(catalog) {
  // Levels named only by an option are not collected. The catalog is kept by reference, so it must
  // outlive the table.
  for (const auto& [path, entry] : catalog) {
    for (uint8_t level : Levels(entry.RequiredLevels ? &*entry.RequiredLevels : nullptr)) {
      if (std::find(every_.begin(), every_.end(), level) == every_.end()) every_.push_back(level);
    }
  }
  std::sort(every_.begin(), every_.end());
}

CommandLevels LevelTable::ForCommand(const std::string& path) const {
  CommandLevels out;
  const protocol::ArgumentsAndFlags* entry = protocol::FindCommand(catalog_, path);
  if (entry == nullptr) return out;
  std::vector<uint8_t> levels = Levels(entry->RequiredLevels ? &*entry->RequiredLevels : nullptr);
  if (levels != every_) out.command = LevelsPhrase(levels);
  for (const auto& [name, flag] : entry->Flags) {
    std::string phrase = OptionPhrase(*flag, every_);
    if (!phrase.empty()) out.options[name] = phrase;
  }
  return out;
}

std::vector<std::string> LevelTable::AddedCommands(Level level) const {
  std::vector<std::string> added;
  for (const auto& [path, entry] : catalog_) {
    if (entry.Function == protocol::FunctionNone || !entry.AllowsLevel(*level)) continue;
    // In a reverse walk, level - 1 is the next higher level: with levels 0, 1 and 4, it is 4 when
    // level is at 1. The first has no such neighbour, so the rbegin test must come first.
    if (level != every_.rbegin() && entry.AllowsLevel(*(level - 1))) continue;
    added.push_back(path);
  }
  return added;
}

// UpdateReadme compares this text byte for byte with the README's section, so any change of
// wording makes --check fail until the README is rewritten. The end marker follows directly, hence
// the final newline.
std::string LevelTable::Markdown() const {
  std::string out = "| Level | Commands |\n|---|---|\n";
  // Every level has what the level after it has: each row names what it adds.
  for (auto level = every_.rbegin(); level != every_.rend(); ++level) {
    std::string added;
    for (const std::string& path : AddedCommands(level)) {
      added += (added.empty() ? "" : ", ") + ("`" + path + "`");
    }
    std::string row = level == every_.rbegin() ? added
                                               : "those of level " + std::to_string(*(level - 1)) +
                                                     (added.empty() ? "" : ", and " + added);
    std::string name =
        std::to_string(*level) + (level == every_.rbegin() ? " (most accounts)" : "");
    out += "| " + name + " | " + row + " |\n";
  }
  out += "\nOptions that not every level has, by command:\n\n";
  for (const auto& [path, entry] : catalog_) {
    // The options of one phrase together, in the order of their first option's name.
    std::vector<std::pair<std::string, std::string>> groups;  // phrase, names
    for (const auto& [name, flag] : entry.Flags) {
      std::string phrase = OptionPhrase(*flag, every_);
      if (phrase.starts_with("for user ")) phrase = phrase.substr(9);
      if (phrase.empty()) continue;
      auto group = std::find_if(groups.begin(), groups.end(),
                                [&](const auto& g) { return g.first == phrase; });
      // Inserting may move the elements, so the iterator is taken anew from insert.
      if (group == groups.end()) group = groups.insert(groups.end(), {phrase, ""});
      group->second += (group->second.empty() ? "" : ", ") + ("`--" + name + "`");
    }
    std::string line;
    for (const auto& [phrase, names] : groups) {
      line += (line.empty() ? "" : "; ") + names + " (" + phrase + ")";
    }
    if (!line.empty()) out += "- `" + path + "`: " + line + "\n";
  }
  return out;
}

std::string LevelTable::Roff() const {
  std::string out;
  for (auto level = every_.rbegin(); level != every_.rend(); ++level) {
    std::string added;
    for (const std::string& path : AddedCommands(level)) {
      added += (added.empty() ? "" : ", ") + path;
    }
    // In roff, .TP takes the next line as the tag, here the bold level number, and indents the
    // text after it.
    out += ".TP\n.B " + std::to_string(*level) + "\n";
    if (level != every_.rbegin()) {
      out += "The commands of level " + std::to_string(*(level - 1)) +
             (added.empty() ? "" : ", and: ") + added + ".\n";
    } else {
      out += added + ".\n";
    }
  }
  return out;
}

}  // namespace vrex::manpages
