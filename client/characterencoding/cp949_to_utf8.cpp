#include <cstddef>
#include <string>
#include <string_view>

#include "client/base/utf8.h"
#include "client/characterencoding/characterencoding.h"
#include "client/characterencoding/cp949_table.h"

namespace vrex::characterencoding {

// Follows the EUC-KR decoder of the web's encoding standard. It replaces every invalid sequence
// with U+FFFD and so has no error to report: there is no failure path here.
std::string CP949ToUTF8(std::string_view cp949) {
  constexpr char32_t kReplacement = 0xFFFD;
  std::string out;
  out.reserve(cp949.size() + cp949.size() / 2);
  std::size_t at = 0;
  while (at < cp949.size()) {
    const auto lead = static_cast<unsigned char>(cp949[at]);
    if (lead < 0x80) {
      out.push_back(static_cast<char>(lead));
      ++at;
      continue;
    }
    if (lead < detail::kFirstLead || lead > detail::kLastByte || at + 1 == cp949.size()) {
      utf8::Append(out, kReplacement);  // 0x80, 0xFF, or a lead with nothing after it
      ++at;
      continue;
    }
    const auto trail = static_cast<unsigned char>(cp949[at + 1]);
    char32_t cp = 0;
    if (trail >= detail::kFirstTrail && trail <= detail::kLastByte) {
      cp = detail::CodePointAt((lead - detail::kFirstLead) * detail::kTrailsPerLead +
                               (trail - detail::kFirstTrail));
    }
    if (cp != 0) {
      utf8::Append(out, cp);
      at += 2;
    } else {
      utf8::Append(out, kReplacement);
      at += trail < 0x80 ? 1 : 2;  // an ASCII trail is read again as itself
    }
  }
  return out;
}

}  // namespace vrex::characterencoding
