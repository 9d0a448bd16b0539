#pragma once
// What one run of the client hands down to every command: built once by the top
// (client/cmd/execute.cpp) and given to registration and to every runner, so nothing below the
// top reaches for process-wide state.
#include <ostream>
#include <string>
#include <vector>

#include "client/cmdhelper/login_state.h"
#include "client/rpc/service.h"

namespace vrex::cmdhelper {

struct Invocation {
  rpc::Service& service;  // every call of the command goes here
  const Login& login;     // the stored login as the invocation started
  // The arguments after the program name exactly as received: every request carries them so the
  // service can tell what the user typed.
  std::vector<std::string> command_line;
  std::ostream& out;
  std::ostream& err;
};

}  // namespace vrex::cmdhelper
