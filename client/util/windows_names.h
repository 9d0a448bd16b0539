#pragma once
// Names Windows does not keep as they are written: those of its devices, and those it trims.
#include <string_view>

namespace vrex::util {

// True for a path component (one name, no separator) that Windows would not give a file of its
// own: a device name (CON, PRN, AUX, NUL, COM0 to COM9, LPT0 to LPT9) in any case, alone or
// followed by an extension ("aux.txt" is the device too), or a name ending in a full stop or a
// space, which Windows drops (so "." and ".." count too).
bool IsReservedWindowsName(std::string_view name);

}  // namespace vrex::util
