#pragma once
// Between the end of the process (process.cpp) and the signals that end it (interrupt_*.cpp).
// Not for users of process.h.

namespace vrex::platform {

// Removes the partly written files and those kept by RemovedAtExit. Once it ran, no new file is
// started and nothing more is kept: the process is about to end.
void RunExitCleanup();

// Makes sure that from now on SIGTERM and SIGHUP (Windows: the console's close, logoff and
// shut-down events), and Ctrl-C while no call watches for it, run RunExitCleanup before the
// process ends as the signal alone would end it. Called before a file to be removed is made.
void PrepareCleanupOnSignal();

}  // namespace vrex::platform
