#pragma once
// The stored login and the user level its token carries, as the commands need them.
#include <cstdint>
#include <string>

#include "client/authinfo/authinfo.h"
#include "client/base/result.h"

namespace vrex::cmdhelper {

// The `lvl` claim of the record's token; the error is the token's ("Invalid token. Please login
// again"). `record` may be null.
Result<uint8_t> UserLevel(const authinfo::AuthInfo* record);

struct LoginState {
  const authinfo::AuthInfo* record = nullptr;  // lives as long as the Login it came from
  uint8_t level = 0;
};

// The stored login of one invocation: the record as it was read once, and the user level of its
// token, decoded once. What "login" and "logout" write during the command is not seen here: the
// record is the one the invocation started with.
class Login {
 public:
  explicit Login(authinfo::LoadedAuthInfo loaded);
  // Reads the stored record now (under the login-directory lock).
  static Login Load() { return Login(authinfo::LoadAuthInfo()); }

  const authinfo::LoadedAuthInfo& Stored() const { return loaded_; }
  Result<const authinfo::AuthInfo*> Record() const { return loaded_.Record(); }
  // The level of the record's token (the token's error; without a record, that of an empty
  // token).
  const Result<uint8_t>& Level() const { return level_; }

  // The record and the user level, or the error of whichever failed first ("Please login
  // first", then the token's error). For runners that build their own requests.
  Result<LoginState> Require() const;

  // When Require fails, why: empty when no login is stored, otherwise why the stored one can't be
  // used ("malformed login record", "invalid token", ...).
  std::string UnusableReason() const;

 private:
  authinfo::LoadedAuthInfo loaded_;
  Result<uint8_t> level_;
};

}  // namespace vrex::cmdhelper
