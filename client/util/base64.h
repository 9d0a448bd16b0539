#pragma once
// Base64 with padding in the standard and the URL-safe alphabet. Written here because the
// crypto library's decoder neither checks the padding nor knows the URL-safe alphabet.
#include <optional>
#include <string>
#include <string_view>

namespace vrex::util {

enum class Base64Alphabet { kStandard, kUrlSafe };

std::string Base64Encode(std::string_view bytes,
                         Base64Alphabet alphabet = Base64Alphabet::kStandard);

// Nothing when `text` is not valid padded base64: a character outside the alphabet, a length
// that is not a multiple of 4, or misplaced padding. Line breaks (CR, LF) are skipped.
std::optional<std::string> Base64Decode(std::string_view text,
                                        Base64Alphabet alphabet = Base64Alphabet::kStandard);

}  // namespace vrex::util
