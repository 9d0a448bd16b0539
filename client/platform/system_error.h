#pragma once
// How the client says what the system reported: the system's own words for an error code, with
// the first letter lower-cased like every message of the client and without the line end or
// final full stop some systems add: "open out/f.txt: no such file or directory".
#include <string>
#include <string_view>
#include <system_error>

#include "client/base/result.h"

namespace vrex::platform {

// The text the client shows for the system error `code`: an errno value on Linux, a Windows
// (or Winsock) error code on Windows.
std::string SystemErrorText(int code);

// The same for an error code of the standard library (std::filesystem and the like).
std::string SystemErrorText(const std::error_code& error);

// A message the system gave (its resolver's, say) as the client shows it.
std::string ShownErrorText(std::string_view system_message);

// The system's words for `code` as they stand, first letter as the system writes it ("No such
// file or directory"), for the messages that have always quoted them so; "error <code>" when
// the system has none.
std::string SystemMessage(int code);

// "<op> <path>: <reason>", carrying `code` as its system_error(): what a call on a file says when
// the system refuses it
// ("open out/f.txt: no such file or directory"), the reason as SystemErrorText gives it.
Error PathError(std::string_view op, std::string_view path, int code);
// The same for an error code of the standard library (std::filesystem and the like), carrying its
// value as the system error.
Error PathError(std::string_view op, std::string_view path, const std::error_code& error);

// The same with the reason in the system's words as they stand (SystemMessage), for the
// messages that have always quoted them so ("open hook.sh: No such file or directory").
Error PathErrorInSystemWords(std::string_view op, std::string_view path, int code);

}  // namespace vrex::platform
