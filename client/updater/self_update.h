#pragma once
// Hand-over to a newer client when the service says this one is outdated: the top of the program
// runs it for a kNeedsUpdate outcome, after the outdated call has given up its connection.
#include "client/base/result.h"
#include "client/rpc/service.h"

namespace vrex::updater {

// Downloads the client that the service named by `request` (a kNeedsUpdate error) offers
// (`service`'s GetClient), puts it in the place of this one and runs the same command line again.
// Gives ExitWith(the re-run's exit status), or ExitWith(1) after the info line
// "unknown error: <error>" when the re-run could not be started. Errors (fatal lines): the
// opening's ("could not execute getclient: <error>" after the network hint), "unable to check:
// <error>" when the stream breaks, the service's failure message, the download's rules, "unable
// to update: <error>", and the refusal of a third update in a row; an internal error when
// `request` names no service.
Status SelfUpdate(rpc::Service& service, const Error& request);

}  // namespace vrex::updater
