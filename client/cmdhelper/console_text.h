#pragma once
// Text typed on the console reaches the service in UTF-8, whatever the console's encoding.
#include <span>
#include <string>
#include <string_view>

#include "client/base/result.h"
#include "protocol/front.pb.h"

namespace vrex::cmdhelper {

// The two console encodings a stored login record may name.
inline constexpr std::string_view kEncodingUTF8 = "UTF-8";
inline constexpr std::string_view kEncodingCP949 = "CP949";

// True for the two encodings above.
bool KnownEncoding(std::string_view encoding);

// `text` as typed on a console of `encoding`, converted to UTF-8 ("UTF-8": unchanged, "CP949":
// decoded from code page 949, unless the OS gave the command line in Unicode: Windows). Any other
// encoding is the internal error "invalid character encoding"; on a UTF-8 console, text that is
// not valid UTF-8 fails ("command-line argument "caf\xe9" is not valid UTF-8").
Result<std::string> ConsoleTextToUTF8(std::string_view text, std::string_view encoding);

// Appends `arguments`, each converted by ConsoleTextToUTF8, to the request's arguments; the first
// that fails to convert gives its error.
Status AddConsoleArguments(::protocol::ExecuteRequest& request,
                           std::span<const std::string> arguments, std::string_view encoding);

// True when `text` is valid UTF-8: the service refuses a request with any other text in it.
bool IsValidUTF8(std::string_view text);

// `text` for a message: valid characters as they are, every other byte (and control
// characters) as \xNN.
std::string EscapedText(std::string_view text);

}  // namespace vrex::cmdhelper
