/*
 * Judges whether a path can serve as an entry or config file. Each kind first tests the extension
 * of the cleaned path, then shares FileProblem for what is on disk and what is ignored. The first
 * problem found is returned as text, and no value means the file is acceptable; the two Status
 * functions wrap that same text as an error.
 */
#include "client/cmdhelper/file_checks.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "client/util/clean_path.h"
#include "client/util/home.h"

namespace vrex::cmdhelper {
namespace {
namespace fs = std::filesystem;

bool EndsWith(std::string_view text, std::string_view end) {
  // The size is compared first because the subtraction is unsigned: for "py" and ".py", 2 - 3
  // would wrap and substr would throw.
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

std::string BaseName(const std::string& cleaned) {
  return util::PathToUtf8(util::PathFromUtf8(cleaned).filename());
}

// The tests both kinds share, after the extension: exists, regular, not ignored.
std::optional<std::string> FileProblem(const std::string& cleaned,
                                       const gitignore::Matcher* matcher) {
  std::error_code ec;
  fs::file_status status =
      fs::symlink_status(fs::path(std::u8string(cleaned.begin(), cleaned.end())), ec);
  // A path that cannot be examined is reported like a missing one.
  if (ec || status.type() == fs::file_type::not_found) return cleaned + ": no such a file";
  // symlink_status does not follow links, so a link to a regular file is refused here.
  if (status.type() != fs::file_type::regular) return cleaned + ": not a regular file";
  // Only the last component is matched, as a file: for "src/main.py" the matcher sees "main.py". A
  // null matcher skips the test.
  if (matcher != nullptr && matcher->Match(std::vector<std::string>{BaseName(cleaned)}, false)) {
    return cleaned + ": is ignored by .vrexignore";
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> EntryFileProblem(std::string_view path,
                                            const gitignore::Matcher* matcher) {
  const std::string cleaned = util::CleanPath(path);
  // Case counts: "main.PY" is refused, before the disk is touched.
  if (!EndsWith(cleaned, ".py")) return cleaned + ": invalid entry file extension";
  if (auto problem = FileProblem(cleaned, matcher)) return problem;
  // Tested last, so a missing "setup.py" is reported as missing.
  if (BaseName(cleaned) == "setup.py") return cleaned + ": cannot be the entry file";
  return std::nullopt;
}

std::optional<std::string> ConfigFileProblem(std::string_view path,
                                             const gitignore::Matcher* matcher) {
  const std::string cleaned = util::CleanPath(path);
  if (!EndsWith(cleaned, ".json") && !EndsWith(cleaned, ".yaml")) {
    return cleaned + ": invalid config file extension";
  }
  return FileProblem(cleaned, matcher);
}

Status entryFileCheck(std::string_view path, const gitignore::Matcher* matcher) {
  if (auto problem = EntryFileProblem(path, matcher)) return Fail(std::move(*problem));
  return Ok();
}

Status configFileCheck(std::string_view path, const gitignore::Matcher* matcher) {
  if (auto problem = ConfigFileProblem(path, matcher)) return Fail(std::move(*problem));
  return Ok();
}

}  // namespace vrex::cmdhelper
