#include "client/cmdhelper/console_text.h"

#include "client/characterencoding/characterencoding.h"
#include "client/logger/logger.h"
#include "client/platform/arguments.h"

namespace vrex::cmdhelper {

bool KnownEncoding(std::string_view encoding) {
  return encoding == kEncodingUTF8 || encoding == kEncodingCP949;
}

std::string ConsoleTextToUTF8(std::string_view text, std::string_view encoding) {
  if (encoding == kEncodingUTF8) return std::string(text);
  if (encoding == kEncodingCP949) {
    // Windows hands the command line over in UTF-16, read as UTF-8: decoding it from code page
    // 949 again would garble every character outside ASCII.
    if (platform::ArgumentsAreUnicode()) return std::string(text);
    return characterencoding::CP949ToUTF8(text);
  }
  logger::InternalError("invalid character encoding");
}

}  // namespace vrex::cmdhelper
