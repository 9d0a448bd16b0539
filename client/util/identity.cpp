/*
 * Takes the user's id, account name and level out of a login token. GetUserIDAndLevel cuts out the
 * middle part, pads and decodes it, parses it as JSON and hands the object to ReadClaims, which
 * sends each known member to a reader for its type. A reader returns false on a wrong type, and
 * that fails the whole token.
 */
#include "client/util/identity.h"

#include <nlohmann/json.hpp>
#include <vector>

#include "client/util/base64.h"
#include "client/util/json_keys.h"

namespace vrex::util {
namespace {

// The claims of the token payload (jwtPayloadStruct); a missing claim reads as empty or zero.
struct jwtPayloadStruct {
  std::string iss, sub, aud, eid;
  double exp = 0, nbf = 0, iat = 0;
  uint8_t lvl = 0;
  std::vector<std::string> grp;
};

using Json = nlohmann::ordered_json;

// A null counts as a missing claim: it succeeds and leaves `out` as it was.
bool ReadText(const Json& v, std::string& out) {
  if (v.is_null()) return true;
  if (!v.is_string()) return false;
  out = v.get<std::string>();
  return true;
}

bool ReadNumber(const Json& v, double& out) {
  if (v.is_null()) return true;
  if (!v.is_number()) return false;
  out = v.get<double>();
  return true;
}

// The upper bound comes before the cast because uint8_t keeps just the low eight bits: 300 would
// turn into 44.
bool ReadLevel(const Json& v, uint8_t& out) {
  if (v.is_null()) return true;
  // Only a plain non-negative integer literal is a level: not 1.0, not 1e2, not -0.
  if (!v.is_number_unsigned() || v.get<uint64_t>() > 255) return false;
  out = static_cast<uint8_t>(v.get<uint64_t>());
  return true;
}

// Collects into a local list, so `out` changes only once every item has been read. A null item
// becomes an empty string.
bool ReadTexts(const Json& v, std::vector<std::string>& out) {
  if (v.is_null()) return true;
  if (!v.is_array()) return false;
  std::vector<std::string> texts;
  for (const Json& item : v) {
    std::string text;
    if (!ReadText(item, text)) return false;
    texts.push_back(std::move(text));
  }
  out = std::move(texts);
  return true;
}

// Members are matched to claims regardless of letter case; other members are ignored.
bool ReadClaims(const Json& object, jwtPayloadStruct& claims) {
  // ordered_json keeps the order of the text, so if both "aud" and "AUD" occur, the later one that
  // isn't null wins.
  for (const auto& [key, v] : object.items()) {
    bool ok = true;
    if (KeyEquals(key, "iss"))
      ok = ReadText(v, claims.iss);
    else if (KeyEquals(key, "sub"))
      ok = ReadText(v, claims.sub);
    else if (KeyEquals(key, "aud"))
      ok = ReadText(v, claims.aud);
    else if (KeyEquals(key, "eid"))
      ok = ReadText(v, claims.eid);
    else if (KeyEquals(key, "exp"))
      ok = ReadNumber(v, claims.exp);
    else if (KeyEquals(key, "nbf"))
      ok = ReadNumber(v, claims.nbf);
    else if (KeyEquals(key, "iat"))
      ok = ReadNumber(v, claims.iat);
    else if (KeyEquals(key, "lvl"))
      ok = ReadLevel(v, claims.lvl);
    else if (KeyEquals(key, "grp"))
      ok = ReadTexts(v, claims.grp);
    if (!ok) return false;
  }
  return true;
}

}  // namespace

Result<UserIdentity> GetUserIDAndLevel(std::string_view token) {
  const Error invalid{std::string(kInvalidTokenMessage)};
  size_t first_dot = token.find('.');
  if (first_dot == std::string_view::npos) return invalid;
  size_t second_dot = token.find('.', first_dot + 1);
  if (second_dot == std::string_view::npos ||
      token.find('.', second_dot + 1) != std::string_view::npos) {
    return invalid;
  }
  // The part usually comes without padding, so "=" is added up to a multiple of 4: 30 characters
  // get two.
  std::string payload(token.substr(first_dot + 1, second_dot - first_dot - 1));
  while (payload.size() % 4 != 0) payload.push_back('=');

  std::optional<std::string> bytes = Base64Decode(payload, Base64Alphabet::kUrlSafe);
  if (!bytes) return invalid;
  Json object = Json::parse(*bytes, nullptr, /*allow_exceptions=*/false);
  // A null payload passes here as an object without claims and is refused below for its empty aud
  // and eid.
  if (object.is_discarded() || !(object.is_object() || object.is_null())) return invalid;

  jwtPayloadStruct claims;
  if (object.is_object() && !ReadClaims(object, claims)) return invalid;
  if (claims.aud.empty() || claims.eid.empty()) return invalid;
  return UserIdentity{claims.aud, claims.eid, claims.lvl};
}

}  // namespace vrex::util
