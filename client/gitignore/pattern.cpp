#include "client/gitignore/pattern.h"

#include <utility>

#include "client/base/utf8.h"
#include "client/util/text.h"

namespace vrex::gitignore {

namespace {

// Empty parts are kept: "/site" gives "" and "site", and an empty text gives one empty part.
std::vector<std::string> SplitAtSlash(std::string_view text) {
  std::vector<std::string> parts;
  while (true) {
    const auto slash = text.find('/');
    parts.emplace_back(text.substr(0, slash));
    if (slash == std::string_view::npos) return parts;
    text.remove_prefix(slash + 1);
  }
}

bool IsWhiteSpaceOnly(std::string_view line) {
  for (std::size_t pos = 0; pos < line.size();) {
    const utf8::Decoded c = utf8::ReadOrReplace(line, pos);
    if (!util::IsWhiteSpace(c.code_point)) return false;
    pos += c.length;
  }
  return true;
}

void AppendList(std::string& out, const std::vector<std::string>& items) {
  out += '[';
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ' ';
    out += items[i];
  }
  out += ']';
}

const char* BoolText(bool b) {
  return b ? "true" : "false";
}

}  // namespace

// Members are initialised in the order the class declares them, so double_star has to be declared
// before has_double_star, which reads it.
PatternElement::PatternElement(std::string_view text)
    : empty(text.empty()),
      double_star(text == "**"),
      has_double_star(!double_star && text.find("**") != std::string_view::npos),
      matcher(text) {}

Pattern::Pattern(std::vector<std::string> domain, std::vector<std::string> pattern, bool inclusion,
                 bool dir_only, bool is_glob)
    : domain_(std::move(domain)),
      pattern_(std::move(pattern)),
      inclusion_(inclusion),
      dir_only_(dir_only),
      is_glob_(is_glob) {
  elements_.reserve(pattern_.size());
  // Reads the member, since the parameter of nearly the same name has been moved from.
  for (const auto& text : pattern_) elements_.emplace_back(text);
}

MatchResult Pattern::Match(std::span<const std::string_view> path, bool is_dir) const {
  // The path has to be longer than the domain, so a pattern from "sub" says nothing about "sub"
  // itself; this also keeps the index below in range.
  if (path.size() <= domain_.size() || elements_.empty()) return MatchNone;
  for (std::size_t i = 0; i < domain_.size(); ++i) {
    if (path[i] != domain_[i]) return MatchNone;
  }
  const auto rest = path.subspan(domain_.size());
  const bool matched = is_glob_ ? globMatch(elements_, dir_only_, rest, is_dir)
                                : simpleNameMatch(elements_.front(), dir_only_, rest, is_dir);
  if (!matched) return MatchNone;
  return inclusion_ ? MatchInclude : MatchExclude;
}

MatchResult Pattern::Match(const std::vector<std::string>& path, bool is_dir) const {
  const std::vector<std::string_view> views(path.begin(), path.end());
  return Match(std::span<const std::string_view>(views), is_dir);
}

bool simpleNameMatch(const PatternElement& element, bool dir_only,
                     std::span<const std::string_view> rest, bool is_dir) {
  // Trying the names from the top lets a matching directory cover everything below it.
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (!element.matcher.Match(rest[i])) continue;
    // The first matching name decides: a file whose own name matches a "name/" line is kept.
    return !(dir_only && !is_dir && i + 1 == rest.size());
  }
  return false;
}

bool globMatch(std::span<const PatternElement> elements, bool dir_only,
               std::span<const std::string_view> rest, bool is_dir) {
  // cursor counts the path elements used up so far. matched turns true only when a named part
  // matches, so a pattern of empty parts and "**" alone never matches.
  bool matched = false;
  bool traverse = false;
  std::size_t cursor = 0;
  for (std::size_t e = 0; e < elements.size(); ++e) {
    const PatternElement& element = elements[e];
    if (element.empty) {
      traverse = false;
      continue;
    }
    if (element.double_star) {
      // A closing "**" adds no condition; the result rests on the parts before it.
      if (e + 1 == elements.size()) break;
      traverse = true;
      continue;
    }
    if (element.has_double_star) return false;
    if (cursor == rest.size()) return false;
    if (traverse) {
      traverse = false;
      while (cursor < rest.size() && !element.matcher.Match(rest[cursor])) ++cursor;
      if (cursor == rest.size()) return false;
    } else if (!element.matcher.Match(rest[cursor])) {
      return false;
    }
    matched = true;
    ++cursor;
  }
  // cursor equal to the size means the last part matched the path's own name, which a "name/" line
  // accepts only for a directory. "docs/_build/" on "docs/_build/x.html" ends at 2 of 3, so the
  // match is a parent directory and stands.
  if (matched && dir_only && !is_dir && cursor == rest.size()) return false;
  return matched;
}

// The markers come off in a fixed order: "!", closing blanks, then the closing slash, so "build/ "
// is still seen as directory-only.
Pattern ParsePattern(std::string_view line, std::span<const std::string> dir) {
  std::vector<std::string> domain;
  // The first element of dir stands for the source directory, which the matched paths do not
  // contain; the check keeps begin() + 1 valid.
  if (!dir.empty()) domain.assign(dir.begin() + 1, dir.end());
  std::string_view text = line;
  const bool inclusion = text.starts_with('!');
  if (inclusion) text.remove_prefix(1);
  if (!text.ends_with("\\ ")) {
    while (text.ends_with(' ')) text.remove_suffix(1);
  }
  const bool dir_only = text.ends_with('/');
  if (dir_only) text.remove_suffix(1);
  // Looked up after the closing slash is gone, so "build/" counts as a plain name for any depth
  // and "docs/_build/" as a glob.
  const bool is_glob = text.find('/') != std::string_view::npos;
  return Pattern(std::move(domain), SplitAtSlash(text), inclusion, dir_only, is_glob);
}

std::vector<Pattern> parsePatterns(std::string_view text, std::span<const std::string> dir) {
  std::vector<Pattern> patterns;
  while (!text.empty()) {
    const auto lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
    // Only a CR directly before the LF belongs to the line break.
    if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    // The '#' has to be the first character: "  #x" and "!#x" are parsed as patterns.
    if (line.starts_with('#') || IsWhiteSpaceOnly(line)) continue;
    patterns.push_back(ParsePattern(line, dir));
  }
  return patterns;
}

// Patterns are separated by one blank. "a/b" from directory "sub" prints as {domain:[sub]
// pattern:[a b] inclusion:false dirOnly:false isGlob:true}.
std::string SprintPatterns(std::span<const Pattern> patterns) {
  std::string out;
  for (std::size_t i = 0; i < patterns.size(); ++i) {
    const Pattern& p = patterns[i];
    if (i > 0) out += ' ';
    out += "{domain:";
    AppendList(out, p.domain());
    out += " pattern:";
    AppendList(out, p.pattern());
    out += " inclusion:";
    out += BoolText(p.inclusion());
    out += " dirOnly:";
    out += BoolText(p.dirOnly());
    out += " isGlob:";
    out += BoolText(p.isGlob());
    out += '}';
  }
  return out;
}

}  // namespace vrex::gitignore
