#pragma once
// The start-up check of the preconfigured connection: host, port and certificate are set
// together or not at all.
#include <string_view>

#include "client/base/result.h"

namespace vrex::preconf {

// An error "invalid preconf values" when some but not all of the three are set.
Status CheckValues(std::string_view host, std::string_view port, std::string_view certificate);

// CheckValues on the values this executable was built with.
Status Check();

}  // namespace vrex::preconf
