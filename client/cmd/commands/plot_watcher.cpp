#include "client/cmd/commands/plot_watcher.h"

#include "client/base/utf8.h"
#include "client/platform/browser.h"
#include "client/util/text.h"

namespace vrex::cmd::commands {

std::vector<std::string> Fields(std::string_view line) {
  std::vector<std::string> fields;
  std::string current;
  bool in_field = false;
  for (size_t at = 0; at < line.size();) {
    utf8::Char c = utf8::Read(line, at);
    // A byte that is not valid UTF-8 counts as one non-space byte: it stays in the word, and `at`
    // still moves on, so the loop ends.
    const size_t length = c.kind == utf8::Char::Kind::kValid ? c.length : 1;
    const bool space = c.kind == utf8::Char::Kind::kValid && util::IsWhiteSpace(c.code_point);
    if (space) {
      if (in_field) fields.push_back(std::move(current));
      // A moved-from string has an unspecified value, so it is emptied before the next word.
      current.clear();
      in_field = false;
    } else {
      current.append(line.substr(at, length));
      in_field = true;
    }
    at += length;
  }
  if (in_field) fields.push_back(std::move(current));
  return fields;
}

void WatchPlotOutput(rpc::OutputChannel& output, PagesToOpen pages,
                     const std::function<void(const std::string& address)>& open) {
  std::string text;
  bool handled = false;
  while (std::optional<std::string> piece = output.Receive()) {
    if (handled) continue;
    text += *piece;
    const size_t first = text.find('\n');
    if (first == std::string::npos) continue;
    const size_t second = text.find('\n', first + 1);
    if (second == std::string::npos) continue;
    handled = true;
    const std::string_view all(text);
    const struct {
      bool wanted;
      std::string_view line;
    } lines[] = {{pages.tensorboard, all.substr(0, first)},
                 {pages.visdom, all.substr(first + 1, second - first - 1)}};
    for (const auto& page : lines) {
      if (!page.wanted) continue;
      std::vector<std::string> fields = Fields(page.line);
      if (fields.size() >= 4) open(fields[3]);
    }
    text.clear();
  }
}

Status openWebpageInBackground(const std::string& address) {
  if (!address.starts_with("http://") && !address.starts_with("https://")) {
    return Error("invalid web address");
  }
  return platform::OpenInBrowser(address);
}

}  // namespace vrex::cmd::commands
