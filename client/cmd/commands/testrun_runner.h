#pragma once
// "testrun": a tiny program in a fresh temporary directory, run interactively with small, fixed
// resources through the same preparation and upload as "run".
#include "client/base/result.h"
#include "client/cmdhelper/invocation.h"

namespace vrex::cmd::commands {

Status RunTestRun(const cmdhelper::Invocation& invocation);

}  // namespace vrex::cmd::commands
