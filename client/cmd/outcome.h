#pragma once
// The one place where the program's outcome becomes what the user sees last: an Error's kind
// picks its log line and the exit status.
#include <functional>

#include "client/base/result.h"

namespace vrex::cmd {

// Runs the update a kNeedsUpdate error asks for and the command line again; gives the exit
// status of the whole (the re-run's status, or 1 after the update's own fatal line).
using NeedsUpdateHandler = std::function<int(const Error& request)>;

// Writes the line the outcome calls for and gives the exit status:
//  ok: nothing, 0;
//  kFailed: the note, if any, at info level, then the message as the fatal log line, 1;
//  kUsage: "Error: <message>" (the command's usage has been shown by the parser when it knew
//    the command), 1;
//  kInterrupted: the message at info level, 1;
//  kInternal: the message alone on standard error, 2;
//  kNeedsUpdate: whatever `update` gives (without one: the message as the fatal line, 1);
//  kExit: nothing more, the error's exit status.
int ExitStatusOf(const Status& outcome, const NeedsUpdateHandler& update = nullptr);

}  // namespace vrex::cmd
