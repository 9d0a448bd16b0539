#pragma once
// The Internal call: the request goes with the opening and the service streams its output back.
#include "client/authinfo/authinfo.h"
#include "client/base/result.h"
#include "protocol/front.pb.h"

namespace vrex::rpc {

// Like ExecuteInteractive, with these differences: the request is the call's argument; every
// successful answer is output (a service log line too), always converted to the stored console
// encoding; there is no output channel; the errors read "could not execute internal: <error>"
// and "execute internal failed: <error>".
Status Internal(const authinfo::AuthInfo* info, ::protocol::ExecuteRequest request);

}  // namespace vrex::rpc
