/*
 * Sorts a pattern element into a kind when it is built, so that common shapes are matched by one
 * string comparison and the rest by a token list. The constructor tries the simple shapes first
 * and otherwise calls Compile, which fills tokens_ and ranges_. Match then picks the test by kind
 * and changes nothing, so one matcher can serve many names.
 */
#include "client/gitignore/wildcard.h"

#include "client/base/utf8.h"

namespace vrex::gitignore {

ElementMatcher::ElementMatcher(std::string_view element) {
  const bool has_special = element.find_first_of("?[") != std::string_view::npos;
  const auto stars = element.find('*');
  if (!has_special) {
    if (stars == std::string_view::npos) {
      kind_ = Kind::kLiteral;
      literal_ = element;
      return;
    }
    if (element.find_first_not_of('*') == std::string_view::npos) {
      kind_ = Kind::kAnything;
      return;
    }
    // Not empty here, since a star was found. "*.log" leaves ".log" as the suffix; "*a*" has a
    // second star and falls through to Compile.
    const auto inner = element.substr(1);
    if (stars == 0 && inner.find('*') == std::string_view::npos) {
      kind_ = Kind::kSuffix;
      literal_ = inner;
      return;
    }
    // The first star is also the last character, so it is the only one: "tmp*" keeps "tmp", while
    // "a*b" is compiled.
    if (stars == element.size() - 1) {
      kind_ = Kind::kPrefix;
      literal_ = element.substr(0, stars);
      return;
    }
  }
  // Tokens left by a failed Compile do no harm: Match answers false for kMalformed without looking
  // at them.
  kind_ = Compile(element) ? Kind::kGeneral : Kind::kMalformed;
}

bool ElementMatcher::Compile(std::string_view element) {
  std::size_t pos = 0;
  while (pos < element.size()) {
    const utf8::Decoded c = utf8::ReadOrReplace(element, pos);
    pos += c.length;
    if (c.code_point == '*') {
      // A run of stars means the same as one.
      if (tokens_.empty() || tokens_.back().type != Token::Type::kStar) {
        tokens_.push_back({Token::Type::kStar});
      }
    } else if (c.code_point == '?') {
      tokens_.push_back({Token::Type::kAnyChar});
    } else if (c.code_point == '[') {
      Token set{Token::Type::kSet};
      if (pos < element.size() && element[pos] == '^') {
        set.negated = true;
        ++pos;
      }
      // All sets share ranges_; a token keeps indexes, which stay valid when the vector grows.
      set.set_begin = static_cast<std::uint32_t>(ranges_.size());
      bool closed = false;
      while (pos < element.size()) {
        const utf8::Decoded first = utf8::ReadOrReplace(element, pos);
        if (first.code_point == ']') {
          ++pos;
          closed = true;
          break;
        }
        pos += first.length;
        // A single member is stored as a range of one character.
        char32_t last = first.code_point;
        // "-" makes a range only between two members; before "]" it is a member itself.
        if (pos + 1 < element.size() && element[pos] == '-' && element[pos + 1] != ']') {
          // For "[a-z]", pos is at "-" after "a" was read; "z" becomes the upper end and pos moves
          // on to "]". In "[a-]" the test above fails, and "-" is read as a member in the next
          // round.
          const utf8::Decoded upper = utf8::ReadOrReplace(element, pos + 1);
          last = upper.code_point;
          pos += 1 + upper.length;
        }
        ranges_.push_back({first.code_point, last});
      }
      set.set_end = static_cast<std::uint32_t>(ranges_.size());
      // Counts ranges, not characters: "[z-a]" is well formed though it holds nothing.
      if (!closed || set.set_begin == set.set_end) return false;
      tokens_.push_back(set);
    } else {
      tokens_.push_back({Token::Type::kChar, false, c.code_point});
    }
  }
  return true;
}

bool ElementMatcher::Match(std::string_view name) const {
  switch (kind_) {
    case Kind::kLiteral:
      return name == literal_;
    case Kind::kAnything:
      return true;
    case Kind::kPrefix:
      return name.starts_with(literal_);
    case Kind::kSuffix:
      return name.ends_with(literal_);
    case Kind::kMalformed:
      return false;
    case Kind::kGeneral:
      return MatchGeneral(name);
  }
  return false;
}

bool ElementMatcher::TokenMatches(const Token& token, char32_t c) const {
  switch (token.type) {
    case Token::Type::kChar:
      return token.ch == c;
    case Token::Type::kAnyChar:
      return true;
    case Token::Type::kSet: {
      bool in_set = false;
      for (auto i = token.set_begin; i < token.set_end && !in_set; ++i) {
        in_set = ranges_[i].first <= c && c <= ranges_[i].last;
      }
      // A negated set matches exactly when no range held the character.
      return in_set != token.negated;
    }
    case Token::Type::kStar:
      break;
  }
  return false;
}

// Every token but "*" takes exactly one character, so on a mismatch it is enough to let the most
// recent "*" take one more character and retry from there: no earlier "*" needs to be revisited.
bool ElementMatcher::MatchGeneral(std::string_view name) const {
  std::size_t t = 0;
  std::size_t pos = 0;
  // The token count is no valid index, so it marks that no star has been passed.
  std::size_t star_token = tokens_.size();  // none yet
  std::size_t star_pos = 0;
  while (pos < name.size()) {
    if (t < tokens_.size() && tokens_[t].type == Token::Type::kStar) {
      // Tries the empty run first; a later mismatch lengthens it.
      star_token = t++;
      star_pos = pos;
      continue;
    }
    const utf8::Decoded c = utf8::ReadOrReplace(name, pos);
    if (t < tokens_.size() && TokenMatches(tokens_[t], c.code_point)) {
      ++t;
      pos += c.length;
      continue;
    }
    if (star_token == tokens_.size()) return false;
    // Moves by a whole character, never into the middle of one. For "a*bc" against "abbc", the
    // second "b" fails against "c", so the star takes the first "b" and matching resumes at
    // position 2.
    star_pos += utf8::ReadOrReplace(name, star_pos).length;
    pos = star_pos;
    t = star_token + 1;
  }
  while (t < tokens_.size() && tokens_[t].type == Token::Type::kStar) ++t;
  // The name is used up and stars at the end accept nothing; another token left over means
  // failure, as with "a?*" against "a".
  return t == tokens_.size();
}

}  // namespace vrex::gitignore
