#pragma once
// What the portable half of net.h (net.cpp) and its system sides (net_linux.cpp,
// net_windows.cpp) share. Not for users of net.h.
#include <string>

#include "client/platform/net.h"

namespace vrex::platform::net_system {

// The milliseconds left until `deadline` (0 once passed), for a system wait.
int Remaining(Deadline deadline);

// One non-blocking connect attempt, waiting until `until` or the waker. Gives the empty text
// once connected (the socket in `out`), else why not; `interrupted` is set when woken.
std::string TryConnect(const TcpAddress& address, TcpSocket& out, Deadline until,
                       const Waker& waker, bool* interrupted);

}  // namespace vrex::platform::net_system
