#pragma once
// Digests for the checksum of new content.
#include <string>
#include <string_view>

#include "client/base/result.h"
#include "client/updater/goupdate/goupdate.h"

namespace vrex::updater::goupdate {

// The digest of `content` made with `hash` (kUnset: SHA-256), or "requested hash function not
// available".
Result<std::string> Digest(HashFunction hash, std::string_view content);

// Lower-case hexadecimal, two digits per byte.
std::string Hex(std::string_view bytes);

}  // namespace vrex::updater::goupdate
