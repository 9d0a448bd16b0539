/*
 * Turns console text into UTF-8 for a request and renders undecodable text readable in messages.
 * AddConsoleArguments sends each argument through ConsoleTextToUTF8, which picks the treatment by
 * encoding name. Validation and escaping both step through the text with utf8::Read, so they agree
 * on what counts as a valid character.
 */
#include "client/cmdhelper/console_text.h"

#include <cstdio>

#include "client/base/utf8.h"
#include "client/characterencoding/characterencoding.h"
#include "client/platform/arguments.h"

namespace vrex::cmdhelper {

bool KnownEncoding(std::string_view encoding) {
  return encoding == kEncodingUTF8 || encoding == kEncodingCP949;
}

Result<std::string> ConsoleTextToUTF8(std::string_view text, std::string_view encoding) {
  if (encoding == kEncodingUTF8) {
    // The service would refuse the whole request for it, with a less helpful message.
    if (!IsValidUTF8(text)) {
      return Fail("command-line argument \"" + EscapedText(text) + "\" is not valid UTF-8");
    }
    return std::string(text);
  }
  if (encoding == kEncodingCP949) {
    // Windows hands the command line over in UTF-16, read as UTF-8: decoding it from code page
    // 949 again would garble every character outside ASCII.
    if (platform::ArgumentsAreUnicode()) return std::string(text);
    return characterencoding::CP949ToUTF8(text);
  }
  return InternalFail("invalid character encoding");
}

Status AddConsoleArguments(::protocol::ExecuteRequest& request,
                           std::span<const std::string> arguments, std::string_view encoding) {
  for (const std::string& argument : arguments) {
    Result<std::string> converted = ConsoleTextToUTF8(argument, encoding);
    if (!converted) return converted.error();
    // Arguments before a failing one have already been added, so after an error the request is
    // incomplete.
    request.add_arguments(std::move(*converted));
  }
  return Ok();
}

// Empty text is valid, as the loop never runs.
bool IsValidUTF8(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    utf8::Char c = utf8::Read(text, at);
    if (c.kind != utf8::Char::Kind::kValid) return false;
    at += c.length;
  }
  return true;
}

std::string EscapedText(std::string_view text) {
  std::string out;
  for (size_t at = 0; at < text.size();) {
    utf8::Char c = utf8::Read(text, at);
    if (c.kind == utf8::Char::Kind::kValid && c.code_point >= 0x20 && c.code_point != 0x7F) {
      out.append(text.substr(at, c.length));
      at += c.length;
      continue;
    }
    // Room for the backslash, the x, two digits and the terminator.
    char hex[5];
    // Without the cast, a negative char such as byte 0xE9 would widen to ffffffe9 and the output
    // would be cut off.
    std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(text[at]));
    out += hex;
    // Moves one byte only, so a valid character right after a bad byte is still found.
    at += 1;
  }
  return out;
}

}  // namespace vrex::cmdhelper
