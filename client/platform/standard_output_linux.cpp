/*
 * Sends bytes unchanged to the standard output and error descriptors through WriteAll, whose
 * nonzero result is a system error number that goes into both the message and the failure's code.
 * The code page and error stream calls do nothing here.
 */
#include <unistd.h>

#include <string>

#include "client/platform/standard_output.h"
#include "client/platform/standard_output_internal.h"
#include "client/platform/system_error.h"
#include "client/platform/write_all_linux.h"

namespace vrex::platform {

Status standard_output_system::WriteOutput(std::string_view bytes) {
  if (int error = WriteAll(STDOUT_FILENO, bytes); error != 0) {
    return SystemFail(std::string("write standard output: ") + SystemMessage(error), error);
  }
  return Ok();
}

Status standard_output_system::WriteError(std::string_view utf8_line) {
  if (int error = WriteAll(STDERR_FILENO, utf8_line); error != 0) {
    return SystemFail(std::string("write standard error: ") + SystemMessage(error), error);
  }
  return Ok();
}

void SetStandardOutputCodePage(unsigned) {}

void RouteErrorStream() {}

}  // namespace vrex::platform
