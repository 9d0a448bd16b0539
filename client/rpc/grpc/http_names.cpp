/*
 * Turns numeric HTTP status codes and HTTP/2 error codes into text by looking them up in two
 * constant tables. The status codes are sparse, so they are kept as sorted pairs and found by
 * binary search, while the error codes run without gaps from 0 and serve directly as array
 * indexes. The two lookups treat a code without a name differently: one gives an empty view, the
 * other writes the number into the text. Neither keeps state between calls, so they can be called
 * in any order.
 */
#include "client/rpc/grpc/http_names.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

namespace vrex::rpc::grpc {

namespace {

// Must stay in ascending order of code, because HttpStatusText searches it by halving; an entry
// out of place could hide itself or its neighbours. Gaps are fine.
constexpr std::pair<int, std::string_view> kStatusTexts[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {102, "Processing"},
    {103, "Early Hints"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {207, "Multi-Status"},
    {208, "Already Reported"},
    {226, "IM Used"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Request Entity Too Large"},
    {414, "Request URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Requested Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {418, "I'm a teapot"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Entity"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {425, "Too Early"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
};

// Indexed by the code, NO_ERROR (0) to HTTP_1_1_REQUIRED (13).
constexpr std::array<std::string_view, 14> kErrorNames = {"NO_ERROR",
                                                          "PROTOCOL_ERROR",
                                                          "INTERNAL_ERROR",
                                                          "FLOW_CONTROL_ERROR",
                                                          "SETTINGS_TIMEOUT",
                                                          "STREAM_CLOSED",
                                                          "FRAME_SIZE_ERROR",
                                                          "REFUSED_STREAM",
                                                          "CANCEL",
                                                          "COMPRESSION_ERROR",
                                                          "CONNECT_ERROR",
                                                          "ENHANCE_YOUR_CALM",
                                                          "INADEQUATE_SECURITY",
                                                          "HTTP_1_1_REQUIRED"};

}  // namespace

std::string_view HttpStatusText(int status) {
  const auto* end = std::end(kStatusTexts);
  // Finds the first entry whose code is not below status. For 306 that is the entry for 307, so a
  // hit still has to be compared with the code asked for.
  const auto* it = std::lower_bound(std::begin(kStatusTexts), end, status,
                                    [](const auto& entry, int code) { return entry.first < code; });
  // The test against end comes first because a status above 511 leaves nothing to dereference. The
  // returned view points into a string literal, so it stays valid for the whole run.
  return it != end && it->first == status ? it->second : std::string_view();
}

std::string Http2ErrorName(uint32_t code) {
  // The code is unsigned, so this one comparison covers the whole range: 13 is the last index and
  // 14 already goes to the text below.
  if (code < kErrorNames.size()) return std::string(kErrorNames[code]);
  // The longest text is 21 characters plus 8 hex digits and the terminator, 30 bytes in all, so
  // nothing is cut off.
  char text[40];
  std::snprintf(text, sizeof text, "unknown error code 0x%x", static_cast<unsigned>(code));
  return text;
}

}  // namespace vrex::rpc::grpc
