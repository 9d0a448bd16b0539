#pragma once
// What the portable half of standard_output.h (standard_output.cpp) asks of its system sides
// (standard_output_linux.cpp, standard_output_windows.cpp). Not for users of
// standard_output.h.
#include <string_view>

#include "client/base/result.h"

namespace vrex::platform::standard_output_system {

// `bytes` to standard output; the caller holds the output lock and has flushed the streams.
Status WriteOutput(std::string_view bytes);

// One line of UTF-8 to standard error; the caller has flushed the streams.
Status WriteError(std::string_view utf8_line);

}  // namespace vrex::platform::standard_output_system
