/*
 * Forwards to the base decoder, reading at offset 0 of the view.
 */
#include "client/util/utf8.h"

#include "client/base/utf8.h"

namespace vrex::util {

char32_t DecodeUtf8(std::string_view s, size_t& length) {
  return utf8::ReadOrReplace(s, 0, length);
}

}  // namespace vrex::util
