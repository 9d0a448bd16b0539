#include "client/cmd/outcome.h"

#include <string>

#include "client/logger/logger.h"
#include "client/platform/standard_output.h"

namespace vrex::cmd {

int ExitStatusOf(const Status& outcome, const NeedsUpdateHandler& update) {
  if (outcome.ok()) return 0;
  const Error& error = outcome.error();
  switch (error.kind()) {
    case ErrorKind::kFailed:
      if (!error.note().empty()) logger::Log(logger::Level::kInfo, error.note());
      logger::Log(logger::Level::kFatal, error.message());
      return 1;
    case ErrorKind::kUsage:
      (void)platform::WriteStandardError("Error: " + error.message() + "\n");
      return 1;
    case ErrorKind::kInterrupted:
      logger::LogClosing(logger::Level::kInfo, error.message());
      return 1;
    case ErrorKind::kInternal:
      (void)platform::WriteStandardError(error.message() + "\n");
      return 2;
    case ErrorKind::kNeedsUpdate:
      if (update) return update(error);
      logger::Log(logger::Level::kFatal, error.message());
      return 1;
    case ErrorKind::kExit:
      return error.exit_status();
  }
  return 1;
}

}  // namespace vrex::cmd
