#pragma once
// What the portable half of source_files.h (source_files.cpp) and its system sides
// (source_files_linux.cpp, source_files_windows.cpp) share. Not for users of source_files.h.
#include <string>
#include <string_view>

#include "client/platform/source_files.h"

namespace vrex::platform::source_files_system {

// "<path>: changed while it was being sent: <what>".
Error Changed(const std::string& path, std::string_view what);

// "<path>: removed before it was sent": a listed file that is gone when it is opened.
Error Removed(const std::string& path);

// What the open file `handle` is now: its type and identity, and its size and times.
struct Examined {
  EntryInfo info;
  InputFile::State state;
};
Result<Examined> Examine(const SourceHandle& handle, const std::string& path);

}  // namespace vrex::platform::source_files_system
