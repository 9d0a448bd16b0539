#pragma once
// Checking one use of a plain catalog command and starting its request.
#include <string>
#include <string_view>
#include <vector>

#include "client/authinfo/authinfo.h"
#include "client/base/result.h"
#include "client/cmdhelper/login_state.h"
#include "protocol/catalog.h"
#include "protocol/front.pb.h"

namespace vrex::cmdhelper {

struct PreparedRequest {
  const authinfo::AuthInfo* record =
      nullptr;                         // the stored login record; lives as long as the Login
  ::protocol::ExecuteRequest request;  // command, arguments (UTF-8) and flags
};

// Builds the request of `path` with `arguments` for the stored `login`, or fails:
// "Please login first", the token's error, "you are not allowed to use this
// subcommand", "invalid argument: <argument>" (a session argument as typed), an option refusal
// of AddFlags; internal errors "invalid subcommand was called", "invalid arguments called",
// "invalid session arguments called", "invalid character encoding".
Result<PreparedRequest> prepare(const Login& login, std::string_view path,
                                const std::vector<std::string>& arguments);

// The steps of prepare once a record is there, against any catalog: `record` (may be null) and
// the user `level` of its token.
Result<::protocol::ExecuteRequest> buildRequest(const protocol::Catalog& catalog,
                                                std::string_view path,
                                                const std::vector<std::string>& arguments,
                                                const authinfo::AuthInfo* record,
                                                const Result<uint8_t>& level);

}  // namespace vrex::cmdhelper
