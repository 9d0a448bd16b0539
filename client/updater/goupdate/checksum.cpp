/*
 * Computes a digest in one OpenSSL call and writes raw bytes as hexadecimal for error messages.
 */
#include "client/updater/goupdate/checksum.h"

#include <openssl/evp.h>

namespace vrex::updater::goupdate {

Result<std::string> Digest(HashFunction hash, std::string_view content) {
  const EVP_MD* md = nullptr;
  switch (hash) {
    case HashFunction::kUnset:
    case HashFunction::kSHA256:
      md = EVP_sha256();
      break;
    case HashFunction::kSHA384:
      md = EVP_sha384();
      break;
    case HashFunction::kSHA512:
      md = EVP_sha512();
      break;
  }
  // A value outside the enum, such as 99 cast to it, matches no case and leaves `md` null.
  if (md == nullptr) return Fail("requested hash function not available");
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(content.data(), content.size(), digest, &length, md, nullptr) != 1) {
    return Fail("digest failed");
  }
  return std::string(reinterpret_cast<const char*>(digest), length);
}

std::string Hex(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // Unsigned, so the shift gives an index from 0 to 15: 0xc9 becomes "c9".
  for (unsigned char c : bytes) {
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 0xF]);
  }
  return out;
}

}  // namespace vrex::updater::goupdate
