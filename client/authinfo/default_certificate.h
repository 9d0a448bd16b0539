#pragma once
// The certificate trusted for the preconfigured server, as built into the client.
#include <string>
#include <string_view>

#include "client/base/result.h"

namespace vrex::authinfo {

// The preconfigured certificate's bytes when `address` is the preconfigured host ":" port (and a
// certificate is configured). Any other address fails with "invalid preconf settings: <address>".
Result<std::string> GetDefaultCertificateContent(std::string_view address);

}  // namespace vrex::authinfo
