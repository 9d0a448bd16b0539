#pragma once
// The documentation line that ends every usage text when documentation links are on.
#include <map>
#include <string>
#include <string_view>

namespace vrex::cmd {

struct DocumentationTable {
  std::string base_url;
  std::map<std::string, std::string, std::less<>> pages;  // command path without "vrex " -> address
};

// The table this executable was built with.
DocumentationTable BuildDocumentationTable();

// "\nDocument URL for <path>:\n  <address>\n": the page of the path (without its leading
// "vrex "), or the base address when the table has none.
std::string DocumentURL(std::string_view command_path, const DocumentationTable& table);

}  // namespace vrex::cmd
