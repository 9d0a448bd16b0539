#pragma once
// The certificate trusted for the preconfigured server, as built into the client.
#include <string>
#include <string_view>

namespace vrex::authinfo {

// The preconfigured certificate's bytes when `address` is the preconfigured host ":" port (and a
// certificate is configured). Any other address ends the process with the fatal log line
// "invalid preconf settings: <address>".
std::string GetDefaultCertificateContent(std::string_view address);

}  // namespace vrex::authinfo
