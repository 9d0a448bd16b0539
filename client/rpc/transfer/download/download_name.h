#pragma once
// Where a file the service sends is written: its name, cleaned, as plain names below the
// destination directory. Names that would lead anywhere else are refused outright.
#include <string>
#include <string_view>
#include <vector>

#include "client/base/result.h"

namespace vrex::rpc::transfer {

// The name's components below the destination: "/" separates them (on Windows "\" too), empty
// and "." components are dropped and ".." takes back the one before it. Refused, with the error
// "<name>: file name leads outside the destination directory": an absolute name, a ".." with
// nothing left to take back, a name that cleans down to nothing, a NUL byte, and on Windows a
// drive or device prefix or a ":" anywhere (alternate data streams). Also refused on Windows,
// with "<name>: file name is reserved on Windows": a component that names a device ("CON",
// "PRN", "AUX", "NUL", "COM0" to "COM9", "LPT0" to "LPT9", in any case, also with an extension:
// "aux.txt") or ends in "." or " " (Windows drops them, so two names would meet in one file).
Result<std::vector<std::string>> NameBelowDestination(std::string_view name);

// The refusal of a second file under a name the download wrote before (also under another
// spelling that the file system takes for the same name): "<name>: file name received twice in
// one download".
Error NameReceivedTwice(std::string_view name);

// The components joined by "/": one text per file of the tree below the destination.
std::string JoinedName(const std::vector<std::string>& parts);

// The destination as given, cleaned lexically ("out/", "./out" and "out/x/.." all give "out";
// "" gives ".").
std::string CleanDestination(std::string_view destination);

// The path shown for a file: the cleaned destination joined with the components by the system
// separator ("out/a/b.txt"; just "a/b.txt" when the destination is ".").
std::string LocalPathText(const std::string& destination, const std::vector<std::string>& parts);

}  // namespace vrex::rpc::transfer
