/*
 * Writes a fixed box through the logger, one call per row, so that no entry contains a line break;
 * rows must stay equally wide for the border to line up.
 */
#include "client/cmdhelper/timeout_warning.h"

#include "client/logger/logger.h"

namespace vrex::cmdhelper {

void ShowTimeoutWarning() {
  logger::Info("******************************************************************************");
  logger::Info("* Interactive session will be terminated automatically after 30 minutes      *");
  logger::Info("* If you don't want to see this message, please use --hide-client-log option *");
  logger::Info("******************************************************************************");
}

}  // namespace vrex::cmdhelper
