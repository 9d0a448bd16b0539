// Runs one command stream the way a command runner would, for the process-level tests:
//
//   rpc_stream_driver interactive|internal [--raw] [--channel FILE] COMMAND [ARGUMENT...]
//
// The stored login record comes from VREX_AUTH_DIR. --raw turns the output conversion off
// (interactive only). --channel passes an output channel whose reader writes every text it
// receives to FILE, one line of hexadecimal digits per text.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

#include "client/authinfo/authinfo.h"
#include "client/cmd/outcome.h"
#include "client/platform/interrupt.h"
#include "client/rpc/calls/execute_interactive.h"
#include "client/rpc/calls/internal.h"
#include "client/rpc/output/output_channel.h"
#include "client/updater/self_update.h"

namespace {

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

[[noreturn]] void Usage() {
  std::fprintf(stderr,
               "usage: rpc_stream_driver interactive|internal [--raw] [--channel FILE] COMMAND "
               "[ARGUMENT...]\n");
  std::_Exit(64);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vrex;
  platform::InstallInterruptHandler();  // as the client's entry point does
  if (argc < 3) Usage();
  std::string_view call = argv[1];
  bool convert = true;
  std::string channel_file;
  int i = 2;
  for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
    if (std::strcmp(argv[i], "--raw") == 0) {
      convert = false;
    } else if (std::strcmp(argv[i], "--channel") == 0 && i + 1 < argc) {
      channel_file = argv[++i];
    } else {
      Usage();
    }
  }
  if (i >= argc) Usage();
  protocol::ExecuteRequest request;
  request.set_command(argv[i++]);
  for (; i < argc; ++i) request.add_arguments(argv[i]);

  const authinfo::LoadedAuthInfo stored = authinfo::LoadAuthInfo();
  auto record = stored.Record();
  if (!record) return cmd::ExitStatusOf(record.error());

  Status outcome;
  if (call == "internal") {
    outcome = rpc::Internal(*record, request);
  } else if (call == "interactive" && channel_file.empty()) {
    outcome = rpc::ExecuteInteractive(*record, request, convert);
  } else if (call == "interactive") {
    rpc::OutputChannel texts(1);
    std::thread reader([&] {
      std::ofstream out(channel_file, std::ios::binary);
      while (auto text = texts.Receive()) out << Hex(*text) << "\n" << std::flush;
    });
    outcome = rpc::ExecuteInteractive(*record, request, convert, &texts);
    texts.Close();
    reader.join();
  } else {
    Usage();
  }
  // The outcome ends the driver as it ends the client, the update included.
  rpc::FrontService service;
  return cmd::ExitStatusOf(outcome, [&service](const Error& update) {
    return cmd::ExitStatusOf(updater::SelfUpdate(service, update));
  });
}
