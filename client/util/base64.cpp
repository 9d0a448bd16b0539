/*
 * Converts between bytes and padded base64 text, three bytes to four letters at a time. Encoding
 * indexes the alphabet string directly, and decoding uses a reverse table built from that same
 * string, so the two directions agree. The decoder drops line breaks before it looks at lengths
 * and padding, and gives up at the first malformed group.
 */
#include "client/util/base64.h"

#include <array>
#include <cstdint>

namespace vrex::util {
namespace {

constexpr std::string_view kStandard =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kUrlSafe =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string_view Letters(Base64Alphabet alphabet) {
  return alphabet == Base64Alphabet::kStandard ? kStandard : kUrlSafe;
}

// Maps a character to its 6-bit value, or -1.
std::array<int8_t, 256> DecodeTable(Base64Alphabet alphabet) {
  std::array<int8_t, 256> table;
  table.fill(-1);
  std::string_view letters = Letters(alphabet);
  for (size_t i = 0; i < letters.size(); ++i) {
    // The unsigned index keeps characters from 0x80 up from becoming negative where char is
    // signed.
    table[static_cast<unsigned char>(letters[i])] = static_cast<int8_t>(i);
  }
  return table;
}

}  // namespace

std::string Base64Encode(std::string_view bytes, Base64Alphabet alphabet) {
  std::string_view letters = Letters(alphabet);
  std::string out;
  // Rounds up to whole groups: 4 bytes give 6 / 3 * 4 = 8 letters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // "foo" gives 0x666f6f, which splits into 25, 38, 61 and 47: "Zm9v".
    uint32_t v = (static_cast<uint8_t>(bytes[i]) << 16) |
                 (static_cast<uint8_t>(bytes[i + 1]) << 8) | static_cast<uint8_t>(bytes[i + 2]);
    out.push_back(letters[v >> 18]);
    out.push_back(letters[(v >> 12) & 63]);
    out.push_back(letters[(v >> 6) & 63]);
    out.push_back(letters[v & 63]);
  }
  size_t rest = bytes.size() - i;
  if (rest > 0) {
    // The missing bytes count as zero: "f" gives 0x660000, so 25 and 32, written "Zg==".
    uint32_t v = static_cast<uint8_t>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    out.push_back(letters[v >> 18]);
    out.push_back(letters[(v >> 12) & 63]);
    out.push_back(rest == 2 ? letters[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

std::optional<std::string> Base64Decode(std::string_view text, Base64Alphabet alphabet) {
  static const std::array<int8_t, 256> kStandardTable = DecodeTable(Base64Alphabet::kStandard);
  static const std::array<int8_t, 256> kUrlSafeTable = DecodeTable(Base64Alphabet::kUrlSafe);
  const auto& table = alphabet == Base64Alphabet::kStandard ? kStandardTable : kUrlSafeTable;

  std::string chars;
  chars.reserve(text.size());
  for (char c : text) {
    if (c != '\r' && c != '\n') chars.push_back(c);
  }
  if (chars.size() % 4 != 0) return std::nullopt;

  std::string out;
  out.reserve(chars.size() / 4 * 3);
  for (size_t q = 0; q < chars.size(); q += 4) {
    bool last = q + 4 == chars.size();
    // Padding may only end the last quantum: "xx==" or "xxx=".
    size_t pad = 0;
    // A '=' anywhere else is looked up like a letter, is not in the table and so refuses the text:
    // "Zm=v" fails this way.
    if (last && chars[q + 3] == '=') pad = chars[q + 2] == '=' ? 2 : 1;
    uint32_t v = 0;
    for (size_t k = 0; k < 4 - pad; ++k) {
      int8_t d = table[static_cast<unsigned char>(chars[q + k])];
      if (d < 0) return std::nullopt;
      v |= static_cast<uint32_t>(d) << (18 - 6 * k);
    }
    out.push_back(static_cast<char>(v >> 16));
    if (pad < 2) out.push_back(static_cast<char>((v >> 8) & 0xff));
    if (pad < 1) out.push_back(static_cast<char>(v & 0xff));
  }
  return out;
}

}  // namespace vrex::util
