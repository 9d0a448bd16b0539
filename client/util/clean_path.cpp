#include "client/util/clean_path.h"

#include <vector>

#include "client/platform/system.h"

namespace vrex::util {
namespace {

// The part of a Windows path that cleaning leaves alone: "C:" or "\\server\share".
size_t VolumeLength(std::string_view path, char separator) {
  if (separator != '\\') return 0;
  if (path.size() >= 2 && path[1] == ':') return 2;
  if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') {
    // For "\\srv\share\x" server_end is 5 and share_end is 11, so the first 11 characters are the
    // volume. An empty server name, or no backslash after it, means no volume.
    size_t server_end = path.find('\\', 2);
    if (server_end == std::string_view::npos || server_end == 2) return 0;
    size_t share_end = path.find('\\', server_end + 1);
    return share_end == std::string_view::npos ? path.size() : share_end;
  }
  return 0;
}

}  // namespace

std::string CleanPath(std::string_view original, char separator) {
  std::string converted(original);
  if (separator == '\\') {
    for (char& c : converted) {
      if (c == '/') c = '\\';
    }
  }
  // `path` and `elements` are views into `converted`, which must stay unchanged until `out` is
  // built.
  std::string_view path = converted;
  const size_t volume = VolumeLength(path, separator);
  const std::string prefix(path.substr(0, volume));
  path.remove_prefix(volume);

  const bool rooted = !path.empty() && path.front() == separator;
  std::vector<std::string_view> elements;
  size_t leading_dotdots = 0;  // ".." elements that can't be resolved (relative paths only)
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(separator, start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view element = path.substr(start, end - start);
    if (element.empty() || element == ".") {
      // dropped
    } else if (element == "..") {
      // The first leading_dotdots entries are unresolved ".." and must not be popped: "../../a/.."
      // removes just "a".
      if (elements.size() > leading_dotdots) {
        elements.pop_back();
      } else if (!rooted) {
        elements.push_back(element);
        ++leading_dotdots;
      }
    } else {
      elements.push_back(element);
    }
    start = end + 1;
  }

  std::string out = prefix;
  if (rooted) out.push_back(separator);
  for (size_t i = 0; i < elements.size(); ++i) {
    if (i > 0) out.push_back(separator);
    out.append(elements[i]);
  }
  if (out.size() == prefix.size() && !rooted) out.push_back('.');
  return out;
}

std::string CleanPath(std::string_view path) {
  return CleanPath(path, platform::kPathSeparator);
}

std::pair<std::string, std::string> SplitParent(std::string_view cleaned, char separator) {
  const size_t last = cleaned.find_last_of(separator);
  if (last == std::string_view::npos) return {".", std::string(cleaned)};
  if (last + 1 == cleaned.size()) return {std::string(cleaned), "."};  // "/", or a drive's root
  std::string parent(cleaned.substr(0, last));
  if (parent.empty()) parent.push_back(separator);  // "/x" is in "/"
  if (separator == '\\' && parent.size() == 2 && parent.back() == ':') parent.push_back(separator);
  return {std::move(parent), std::string(cleaned.substr(last + 1))};
}

std::pair<std::string, std::string> SplitParent(std::string_view cleaned) {
  return SplitParent(cleaned, platform::kPathSeparator);
}

}  // namespace vrex::util
