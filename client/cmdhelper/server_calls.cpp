/*
 * Keeps one process-wide set of server calls in a function-local static, which installing replaces
 * whole and dispatchers read.
 */
#include "client/cmdhelper/server_calls.h"

#include <utility>

namespace vrex::cmdhelper {
namespace {

ServerCalls& Installed() {
  static ServerCalls calls;
  return calls;
}

}  // namespace

void SetServerCalls(ServerCalls calls) {
  Installed() = std::move(calls);
}

const ServerCalls& GetServerCalls() {
  return Installed();
}

}  // namespace vrex::cmdhelper
