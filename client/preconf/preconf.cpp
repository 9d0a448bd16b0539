/*
 * Accepts three filled values or three empty ones; a host and port without a certificate leave
 * both flags false and fail.
 */
#include "client/preconf/preconf.h"

namespace vrex::preconf {

Status CheckValues(std::string_view host, std::string_view port, std::string_view certificate) {
  bool all_set = !host.empty() && !port.empty() && !certificate.empty();
  bool none_set = host.empty() && port.empty() && certificate.empty();
  if (!all_set && !none_set) return Fail("invalid preconf values");
  return Ok();
}

}  // namespace vrex::preconf
