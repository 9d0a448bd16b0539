#include "client/updater/goupdate/checksum.h"

#include <openssl/evp.h>

namespace vrex::updater::goupdate {

namespace {

const EVP_MD* HashFor(HashFunction hash) {
  switch (hash) {
    case HashFunction::kUnset:
    case HashFunction::kSHA256:
      return EVP_sha256();
    case HashFunction::kSHA384:
      return EVP_sha384();
    case HashFunction::kSHA512:
      return EVP_sha512();
  }
  return nullptr;
}

}  // namespace

struct Hasher::Context {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  bool failed = false;
  ~Context() { EVP_MD_CTX_free(ctx); }
};

Hasher::Hasher(std::unique_ptr<Context> context) : context_(std::move(context)) {}
Hasher::Hasher(Hasher&&) noexcept = default;
Hasher& Hasher::operator=(Hasher&&) noexcept = default;
Hasher::~Hasher() = default;

Result<Hasher> Hasher::For(HashFunction hash) {
  const EVP_MD* md = HashFor(hash);
  if (md == nullptr) return Fail("requested hash function not available");
  auto context = std::make_unique<Context>();
  if (context->ctx == nullptr || EVP_DigestInit_ex(context->ctx, md, nullptr) != 1) {
    return Fail("digest failed");
  }
  return Hasher(std::move(context));
}

void Hasher::Add(std::string_view bytes) {
  if (EVP_DigestUpdate(context_->ctx, bytes.data(), bytes.size()) != 1) context_->failed = true;
}

Result<std::string> Hasher::Finish() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (context_->failed || EVP_DigestFinal_ex(context_->ctx, digest, &length) != 1) {
    return Fail("digest failed");
  }
  return std::string(reinterpret_cast<const char*>(digest), length);
}

Result<std::string> Digest(HashFunction hash, std::string_view content) {
  Result<Hasher> hasher = Hasher::For(hash);
  if (!hasher) return hasher.error();
  hasher->Add(content);
  return hasher->Finish();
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
