#pragma once
// "testrun": a tiny program in a fresh temporary directory, run interactively with small, fixed
// resources through the same preparation and upload as "run".
#include "client/base/result.h"
#include "client/rpc/service.h"

namespace vrex::cmd::commands {

Status RunTestRun(rpc::Service& service);

}  // namespace vrex::cmd::commands
