// The written manual pages against the command catalog: every command and every option that not
// every user level has says, on its page, which levels have it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "protocol/catalog.h"

namespace vrex::manpages {
namespace {

namespace fs = std::filesystem;

// Spaces in the command path become hyphens, so "dataset push" is read from vrex-dataset-push.1 in
// VREX_MAN_DIR. A file that cannot be opened yields an empty string, which the test treats as a
// missing page.
std::string PageText(const std::string& path) {
  std::string name = "vrex-" + path;
  for (char& c : name) c = c == ' ' ? '-' : c;
  std::ifstream in(fs::path(VREX_MAN_DIR) / (name + ".1"), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// How a page names a set of levels.
std::string Phrase(const std::vector<uint8_t>& levels) {
  if (levels.size() == 1) return "level " + std::to_string(levels[0]) + " only";
  if (levels.size() == 2) {
    return "levels " + std::to_string(levels[0]) + " and " + std::to_string(levels[1]);
  }
  // Three or more levels are named by the two ends alone, so the list must be sorted and without
  // gaps: {0, 1, 2} gives "levels 0 to 2".
  return "levels " + std::to_string(levels.front()) + " to " + std::to_string(levels.back());
}

std::string Roff(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '-' ? std::string("\\-") : std::string(1, c);
  return out;
}

TEST(ManualLevels, EveryLevelLimitedCommandAndOptionIsMarkedOnItsPage) {
  const std::vector<uint8_t> every = {0, 1, 2, 3, 4};
  int marks = 0;
  for (const auto& [path, entry] : protocol::AvailableCommands()) {
    SCOPED_TRACE(path);
    std::string page = PageText(path);
    // ASSERT ends the whole test here, because the slicing below needs a page with text in it.
    ASSERT_FALSE(page.empty()) << "no page for " << path;
    std::vector<uint8_t> levels = entry.RequiredLevels->GetAllAsSortedSlice();
    size_t description = page.find(".SH DESCRIPTION\n");
    // The search for the next heading starts one past this one, or it would find itself. Cutting
    // at that heading keeps a mark under OPTIONS from passing as the command's own.
    std::string before_options =
        page.substr(description, page.find(".SH ", description + 1) - description);
    if (levels != every) {
      EXPECT_NE(before_options.find("For user " + Phrase(levels) + " ("), std::string::npos)
          << before_options;
      ++marks;
    } else {
      EXPECT_EQ(before_options.find("For user "), std::string::npos) << before_options;
    }
    for (const auto& [name, flag] : entry.Flags) {
      SCOPED_TRACE(name);
      // The closing \fR is part of the search, so an option whose name merely begins with this one
      // does not match.
      size_t at = page.find("\\fB\\-\\-" + Roff(name) + "\\fR");
      ASSERT_NE(at, std::string::npos) << "the page of " << path << " lacks --" << name;
      std::string item = page.substr(at, page.find("\n.TP\n", at) - at);
      // After the last option the next .TP belongs to a later section, so the item is cut at the
      // next heading as well.
      item = item.substr(0, item.find("\n.SH "));
      std::vector<uint8_t> option_levels = flag->GetRequiredLevels()->GetAllAsSortedSlice();
      if (option_levels != every) {
        EXPECT_NE(item.find("For user " + Phrase(option_levels)), std::string::npos) << item;
        ++marks;
      }
      if (flag->GetKind() == protocol::FlagKind::kCount) {
        // A count option can have different levels for each number of times it is given; every
        // such set must be named in the item.
        for (const auto& [count, set] :
             static_cast<const protocol::FlagCount&>(*flag).GetCountRequiredLevels()) {
          EXPECT_NE(item.find(Phrase(set.GetAllAsSortedSlice())), std::string::npos)
              << "count " << count << ": " << item;
        }
        EXPECT_NE(item.find("any other number of times: no level"), std::string::npos) << item;
      }
      // Count options are left out here: their item names levels per count even when the option
      // itself is open to every level.
      if (option_levels == every && flag->GetKind() != protocol::FlagKind::kCount) {
        EXPECT_EQ(item.find("For user "), std::string::npos) << item;
      }
    }
  }
  // Without this, a catalog that returned no commands would pass with nothing checked.
  EXPECT_GT(marks, 50);  // the catalog limits many; a page set without marks fails above too
}

}  // namespace
}  // namespace vrex::manpages
