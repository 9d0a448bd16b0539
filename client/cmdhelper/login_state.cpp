/*
 * Turns the stored login into a user level: RequireLogin loads the record and passes it to
 * UserLevel, so a missing login is reported before a token that can't be read.
 */
#include "client/cmdhelper/login_state.h"

#include "client/util/identity.h"

namespace vrex::cmdhelper {

Result<uint8_t> UserLevel(const authinfo::AuthInfo* record) {
  Result<util::UserIdentity> identity = util::GetUserIDAndLevel(authinfo::GetToken(record));
  if (!identity.ok()) return identity.error();
  return identity->level;
}

Result<LoginState> RequireLogin() {
  Result<const authinfo::AuthInfo*> record = authinfo::LoadAuthInfo();
  if (!record.ok()) return record.error();
  Result<uint8_t> level = UserLevel(*record);
  if (!level.ok()) return level.error();
  return LoginState{*record, *level};
}

}  // namespace vrex::cmdhelper
