/*
 * Converts between one line of comma-separated text and a list of items. SplitCsvRecord scans once
 * with an index, taking a quoted or a plain item per turn and failing on misplaced quotation
 * marks; JoinCsvRecord writes the reverse form, with quotes only where an item calls for them.
 */
#include "client/cli/csv.h"

namespace vrex::cli {

Result<std::vector<std::string>> SplitCsvRecord(std::string_view text) {
  std::vector<std::string> items;
  if (text.empty()) return items;
  size_t i = 0;
  // Each turn starts with i inside the text. For a,"b,c" the first turn stops at the comma, and
  // the second reads b,c up to the closing quote.
  while (true) {
    std::string item;
    if (i < text.size() && text[i] == '"') {
      ++i;
      while (true) {
        if (i >= text.size()) return Fail("extraneous or missing \" in quoted-field");
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            item.push_back('"');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item.push_back(text[i++]);
      }
      // Only a comma or the end may follow a closing quote, so "a"b fails.
      if (i < text.size() && text[i] != ',')
        return Fail("extraneous or missing \" in quoted-field");
    } else {
      while (i < text.size() && text[i] != ',') {
        if (text[i] == '"') return Fail("bare \" in non-quoted-field");
        item.push_back(text[i++]);
      }
    }
    items.push_back(std::move(item));
    if (i >= text.size()) break;
    ++i;  // the comma; a comma at the very end starts one more, empty item
    if (i == text.size()) {
      items.emplace_back();
      break;
    }
  }
  return items;
}

std::string JoinCsvRecord(const std::vector<std::string>& items) {
  std::string out;
  for (size_t k = 0; k < items.size(); ++k) {
    if (k > 0) out.push_back(',');
    const std::string& item = items[k];
    // Inner quotation marks are doubled below: say "hi" is written as "say ""hi""". An empty item
    // stays bare, so a, an empty item and b give a,,b.
    bool quote = item.find_first_of(",\"\r\n") != std::string::npos ||
                 (!item.empty() && (item[0] == ' ' || item[0] == '\t'));
    if (!quote) {
      out += item;
      continue;
    }
    out.push_back('"');
    for (char c : item) {
      if (c == '"') out.push_back('"');
      out.push_back(c);
    }
    out.push_back('"');
  }
  return out;
}

}  // namespace vrex::cli
