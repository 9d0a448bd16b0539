// Kept apart from the rest of the package: only binaries that use it need the build values.
#include "client/authinfo/default_certificate.h"

#include "client/version/build_values.h"

namespace vrex::authinfo {

Result<std::string> GetDefaultCertificateContent(std::string_view address) {
  using namespace vrex::build;
  const bool configured =
      !kPreconfHost.empty() && !kPreconfPort.empty() && !kPreconfCertificate.empty();
  if (configured && address == std::string(kPreconfHost) + ":" + std::string(kPreconfPort)) {
    return std::string(kPreconfCertificate);
  }
  return Fail("invalid preconf settings: " + std::string(address));
}

}  // namespace vrex::authinfo
