#pragma once
// Checking one use of a plain catalog command and starting its request.
#include <string>
#include <string_view>
#include <vector>

#include "client/authinfo/authinfo.h"
#include "client/base/result.h"
#include "protocol/catalog.h"
#include "protocol/front.pb.h"

namespace vrex::cmdhelper {

struct PreparedRequest {
  const authinfo::AuthInfo* record = nullptr;  // the stored login record; lives until exit
  ::protocol::ExecuteRequest request;          // command, arguments (UTF-8) and flags
};

// Loads the stored login record and builds the request of `path` with `arguments`, or fails:
// "Please login first", the token's error, "you are not allowed to use this
// subcommand", "invalid argument: <argument>" (a session argument as typed), an option refusal
// of AddFlags; internal errors "invalid subcommand was called", "invalid arguments called",
// "invalid session arguments called", "invalid character encoding".
Result<PreparedRequest> prepare(std::string_view path, const std::vector<std::string>& arguments);

// The steps of prepare after the record is loaded, against any catalog (`record` may be null).
Result<::protocol::ExecuteRequest> buildRequest(const protocol::Catalog& catalog,
                                                std::string_view path,
                                                const std::vector<std::string>& arguments,
                                                const authinfo::AuthInfo* record);

}  // namespace vrex::cmdhelper
