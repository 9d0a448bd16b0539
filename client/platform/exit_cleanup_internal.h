#pragma once
// Between the record of exit_cleanup.h (exit_cleanup.cpp), the end of the process (process.cpp)
// and the signals that end it (interrupt_*.cpp). Not for users of exit_cleanup.h.

namespace vrex::platform {

// Removes what the record of RemovedAtExit holds. Once it ran, nothing more is recorded or
// forgotten: the process is about to end.
void RunExitCleanup();

// Makes sure that from now on SIGTERM and SIGHUP (Windows: the console's close, logoff and
// shut-down events), and Ctrl-C while no call watches for it, run RunExitCleanup before the
// process ends as the signal alone would end it. Called before a file to be removed is made.
void PrepareCleanupOnSignal();

}  // namespace vrex::platform
