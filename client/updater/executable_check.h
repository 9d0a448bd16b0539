#pragma once
// Whether downloaded bytes are a whole executable for the platform this client runs on: a
// wrong-platform or truncated download must never take the place of a working client.
#include <string_view>

#include "client/base/result.h"

namespace vrex::updater {

// An ELF executable for x86-64 whose program and section tables and loaded segments lie inside
// the file: fixed-address, or position-independent with a program interpreter or the PIE flag (a
// shared library is refused).
Status CheckElfX86_64(std::string_view file);

// A PE32+ executable image (not a DLL) for AMD64 whose headers and sections lie inside the file.
Status CheckPeAmd64(std::string_view file);

// The check for this build's platform, its error saying what the bytes are not:
// "the new client is not a linux amd64 executable: <reason>".
Status CheckExecutableForThisPlatform(std::string_view file);

}  // namespace vrex::updater
