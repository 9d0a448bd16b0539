#pragma once
// The user's identity as the login token states it.
#include <cstdint>
#include <string>
#include <string_view>

#include "client/base/result.h"

namespace vrex::util {

inline constexpr std::string_view kInvalidTokenMessage = "Invalid token. Please login again";

struct UserIdentity {
  std::string user_id;       // the `aud` claim
  std::string account_name;  // the `eid` claim
  uint8_t level = 255;       // the `lvl` claim; 255 (no level) when the token is unusable
};

// Reads the claims in the middle part of `token`; the signature and the time claims are left to
// the service. Every failure gives kInvalidTokenMessage; a caller that goes on regardless uses
// UserIdentity{} ("", "", 255).
Result<UserIdentity> GetUserIDAndLevel(std::string_view token);

}  // namespace vrex::util
