#include "client/rpc/transfer/download/download_name.h"

#include <algorithm>
#include <filesystem>

#include "client/logger/logger.h"
#include "client/platform/system.h"
#include "client/util/windows_names.h"

namespace vrex::rpc::transfer {
namespace {

constexpr char kSeparator = platform::kPathSeparator;
// Windows takes either slash.
constexpr bool IsSeparator(char c) {
  return c == '/' || c == kSeparator;
}

Error Outside(std::string_view name) {
  return Fail(logger::Sprint(name, ": file name leads outside the destination directory"));
}

}  // namespace

Result<std::vector<std::string>> NameBelowDestination(std::string_view name) {
  if (name.empty() || IsSeparator(name.front())) return Outside(name);
  if (name.find('\0') != std::string_view::npos) return Outside(name);
  // Windows: "C:x", "C:\x", "\\server\share", "\\?\..." and streams ("a:b") all carry a
  // colon or start with a separator.
  if (platform::kWindows && name.find(':') != std::string_view::npos) return Outside(name);
  std::vector<std::string> parts;
  // One allocation for the usual name, whose components are all kept.
  parts.reserve(static_cast<size_t>(std::count_if(name.begin(), name.end(), IsSeparator)) + 1);
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = start;
    while (end < name.size() && !IsSeparator(name[end])) ++end;
    std::string_view part = name.substr(start, end - start);
    if (part == "..") {
      if (parts.empty()) return Outside(name);
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      if (platform::kWindows && util::IsReservedWindowsName(part)) {
        return Fail(logger::Sprint(name, ": file name is reserved on Windows"));
      }
      parts.emplace_back(part);
    }
    start = end + 1;
  }
  if (parts.empty()) return Outside(name);
  return parts;
}

Error NameReceivedTwice(std::string_view name) {
  return Fail(logger::Sprint(name, ": file name received twice in one download"));
}

std::string JoinedName(const std::vector<std::string>& parts) {
  size_t size = 0;
  for (const std::string& part : parts) size += part.size() + 1;
  std::string joined;
  joined.reserve(size);
  for (const std::string& part : parts) {
    if (!joined.empty()) joined.push_back('/');
    joined += part;
  }
  return joined;
}

std::string CleanDestination(std::string_view destination) {
  std::filesystem::path cleaned = std::filesystem::path(destination).lexically_normal();
  // Normalizing can leave a separator at the end ("out/x/.." becomes "out/"), so it is cut off
  // here; a lone "/" stays, being the root.
  std::string text = cleaned.string();
  while (text.size() > 1 && IsSeparator(text.back())) text.pop_back();
  if (text.empty()) return ".";
  return text;
}

std::string LocalPathText(const std::string& destination, const std::vector<std::string>& parts) {
  size_t size = destination.size();
  for (const std::string& part : parts) size += part.size() + 1;
  std::string text;
  text.reserve(size);
  if (destination != ".") text = destination;
  for (const std::string& part : parts) {
    // No second separator after a root: "/" and "b.txt" give "/b.txt".
    if (!text.empty() && !IsSeparator(text.back())) text.push_back(kSeparator);
    text += part;
  }
  return text;
}

}  // namespace vrex::rpc::transfer
