/*
 * Copies the built-in pages into a lookup table and formats a command's documentation line from
 * it.
 */
#include "client/cmd/document_url.h"

#include "client/version/build_values.h"

namespace vrex::cmd {

DocumentationTable BuildDocumentationTable() {
  DocumentationTable table;
  table.base_url = build::kDocBaseUrl;
  // When a path is listed twice, emplace keeps the first address.
  for (const auto& [path, url] : build::kDocPages) table.pages.emplace(path, url);
  return table;
}

std::string DocumentURL(std::string_view command_path, const DocumentationTable& table) {
  std::string_view key = command_path;
  // Plain "vrex" lacks the trailing space, so it stays whole as a key.
  if (key.substr(0, 5) == "vrex ") key.remove_prefix(5);
  auto page = table.pages.find(key);
  const std::string& url = page != table.pages.end() ? page->second : table.base_url;
  return "\nDocument URL for " + std::string(command_path) + ":\n  " + url + "\n";
}

}  // namespace vrex::cmd
