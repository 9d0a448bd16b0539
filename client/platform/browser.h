#pragma once
// Handing a web address to the user's default browser.
#include <string>

#include "client/base/result.h"

namespace vrex::platform {

// Asks the system to open `address` in the default browser and waits until the request has been
// handed over (the browser keeps running on its own). The address reaches the opener as one
// argument and never passes through a command interpreter. Linux: "xdg-open" found on PATH;
// Windows: the shell's "open" action. Errors: the opener can't be started, or it failed
// ("exit status N").
Status OpenInBrowser(const std::string& address);

}  // namespace vrex::platform
