#pragma once
// The stored login and the user level its token carries, as the commands need them.
#include <cstdint>

#include "client/authinfo/authinfo.h"
#include "client/base/result.h"

namespace vrex::cmdhelper {

// The `lvl` claim of the record's token; the error is the token's ("Invalid token. Please login
// again"). `record` may be null.
Result<uint8_t> UserLevel(const authinfo::AuthInfo* record);

struct LoginState {
  const authinfo::AuthInfo* record = nullptr;  // lives until the process ends
  uint8_t level = 0;
};

// The stored record and the user level, or the error of whichever failed first ("Please login
// first", then the token's error). For runners that build their own requests.
Result<LoginState> RequireLogin();

}  // namespace vrex::cmdhelper
