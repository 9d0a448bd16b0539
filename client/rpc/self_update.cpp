#include "client/rpc/self_update.h"

#include "client/logger/logger.h"

namespace vrex::rpc {

void selfUpdateAndRetry(std::string_view /*address*/, std::string_view /*certificate*/) {
  // Downloading and installing the new executable comes with the updater.
  logger::Fatal("client update required: self-update is not available in this build yet");
}

}  // namespace vrex::rpc
