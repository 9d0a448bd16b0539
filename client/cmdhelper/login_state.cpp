#include "client/cmdhelper/login_state.h"

#include <utility>

#include "client/util/identity.h"

namespace vrex::cmdhelper {
namespace {

const authinfo::AuthInfo* RecordOrNull(const authinfo::LoadedAuthInfo& loaded) {
  Result<const authinfo::AuthInfo*> record = loaded.Record();
  return record ? *record : nullptr;
}

}  // namespace

Result<uint8_t> UserLevel(const authinfo::AuthInfo* record) {
  Result<util::UserIdentity> identity = util::GetUserIDAndLevel(authinfo::GetToken(record));
  if (!identity.ok()) return identity.error();
  return identity->level;
}

Login::Login(authinfo::LoadedAuthInfo loaded)
    : loaded_(std::move(loaded)), level_(UserLevel(RecordOrNull(loaded_))) {}

Result<LoginState> Login::Require() const {
  Result<const authinfo::AuthInfo*> record = Record();
  if (!record.ok()) return record.error();
  if (!level_.ok()) return level_.error();
  return LoginState{*record, *level_};
}

std::string Login::UnusableReason() const {
  if (!Record()) return loaded_.NoRecordReason();
  if (!level_) return "invalid token";
  return "";
}

}  // namespace vrex::cmdhelper
