#pragma once
// The ExecuteInteractive call: the service carries out one command and streams its output back.
#include "client/authinfo/authinfo.h"
#include "client/base/result.h"
#include "client/rpc/output/output_channel.h"
#include "protocol/front.pb.h"

namespace vrex::rpc {

// Sends `request` (its token set from `info`) as the one message of an ExecuteInteractive stream
// on a connection of its own to the stored address, and prints the answers as they arrive until
// the service ends the stream; then closes its side and the connection. `info` may be null
// (every stored value then reads empty).
//
// Output text goes to standard output, one write per message and no line end added; with
// `convert` it is first converted to the stored console encoding (OutputConverter), without it
// printed exactly as received. With `output`, each printed text is then also sent on it (waiting
// until the reader has room); the caller closes it after the return.
//
// A service log line is put aside as a warning. Errors: the service's failure message;
// kNeedsUpdate when the service says the client is outdated; "could not execute interactive:
// <error>" (after the network hint when the service can't be reached); "<error>" when the
// request can't be sent; "execute interactive failed: <error>" when the stream breaks; after
// Ctrl-C, kInterrupted "<command> aborted: Interrupted by user".
Status ExecuteInteractive(const authinfo::AuthInfo* info, ::protocol::ExecuteRequest request,
                          bool convert, OutputChannel* output = nullptr);

}  // namespace vrex::rpc
