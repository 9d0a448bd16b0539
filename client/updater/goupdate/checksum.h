#pragma once
// Digests for the checksum of new content.
#include <memory>
#include <string>
#include <string_view>

#include "client/base/result.h"
#include "client/updater/goupdate/goupdate.h"

namespace vrex::updater::goupdate {

// A digest made piece by piece, for content that is never whole in memory.
class Hasher {
 public:
  // For `hash` (kUnset: SHA-256), or "requested hash function not available".
  static Result<Hasher> For(HashFunction hash);
  Hasher(Hasher&&) noexcept;
  Hasher& operator=(Hasher&&) noexcept;
  ~Hasher();

  void Add(std::string_view bytes);
  // The digest of everything added.
  Result<std::string> Finish();

 private:
  struct Context;
  explicit Hasher(std::unique_ptr<Context> context);
  std::unique_ptr<Context> context_;
};

// The digest of `content` made with `hash` (kUnset: SHA-256), or "requested hash function not
// available".
Result<std::string> Digest(HashFunction hash, std::string_view content);

// Lower-case hexadecimal, two digits per byte.
std::string Hex(std::string_view bytes);

}  // namespace vrex::updater::goupdate
