#include "client/preconf/preconf.h"
#include "client/version/build_values.h"

namespace vrex::preconf {

// Apart from CheckValues so that code using only that needs no build values.
Status Check() {
  return CheckValues(build::kPreconfHost, build::kPreconfPort, build::kPreconfCertificate);
}

}  // namespace vrex::preconf
