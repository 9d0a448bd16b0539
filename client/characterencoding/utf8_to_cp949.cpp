#include <cstddef>
#include <string>
#include <string_view>

#include "client/base/utf8.h"
#include "client/characterencoding/characterencoding.h"
#include "client/characterencoding/cp949_table.h"

namespace vrex::characterencoding {
namespace {

// Where the incomplete character at the end of `text` begins, or text.size() when there is none.
// Only a correct start of a character counts: broken bytes at the end are converted (and fail).
std::size_t IncompleteTailStart(std::string_view text) {
  std::size_t start = text.size();
  for (int back = 0; back < 3 && start > 0; ++back) {
    --start;
    const auto byte = static_cast<unsigned char>(text[start]);
    if ((byte & 0xC0) != 0x80) {  // not a continuation byte: the last character starts here
      return utf8::Read(text, start).kind == utf8::Char::Kind::kTruncated ? start : text.size();
    }
  }
  return text.size();
}

Error ConversionError(std::string_view part) {
  std::string bytes = "[";
  for (std::size_t i = 0; i < part.size(); ++i) {
    if (i > 0) bytes.push_back(' ');
    bytes += std::to_string(static_cast<unsigned char>(part[i]));
  }
  bytes.push_back(']');
  return Fail("invalid character encoding(UTF-8 to CP949): " + bytes);
}

}  // namespace

Result<PartialConversion> UTF8ToCP949(std::string_view utf8) {
  const std::size_t split = IncompleteTailStart(utf8);
  const std::string_view part = utf8.substr(0, split);
  PartialConversion result;
  result.rest.assign(utf8.substr(split));  // at most three bytes: no allocation
  // A code is never longer than its UTF-8 form, so one allocation holds the whole output.
  result.converted.resize(part.size());
  char* out = result.converted.data();
  std::size_t at = 0;
  while (at < part.size()) {
    const auto byte = static_cast<unsigned char>(part[at]);
    if (byte < 0x80) {
      *out++ = static_cast<char>(byte);
      ++at;
      continue;
    }
    const utf8::Char c = utf8::Read(part, at);
    if (c.kind != utf8::Char::Kind::kValid) return ConversionError(part);
    const auto pointer = detail::PointerOf(c.code_point);
    if (!pointer) return ConversionError(part);
    *out++ = static_cast<char>(detail::kFirstLead + *pointer / detail::kTrailsPerLead);
    *out++ = static_cast<char>(detail::kFirstTrail + *pointer % detail::kTrailsPerLead);
    at += c.length;
  }
  result.converted.resize(static_cast<std::size_t>(out - result.converted.data()));
  return result;
}

}  // namespace vrex::characterencoding
