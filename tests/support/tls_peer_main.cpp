// grpc-test-peer: the scripted TLS service of tls_peer.h as a program, for running the built
// client against a misbehaving service by hand or from a script.
//
//   grpc-test-peer <answer|reset|bomb|bomb-1xx|no-h2> <connections> <cert.pem> <key.pem>
//
// Prints the port on standard output, then serves that many connections (or stops after 20 s
// without one). Every call is answered with one ExecuteResponse "alice\n" and status OK.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/h2_peer.h"
#include "tests/support/tls_peer.h"

int main(int argc, char** argv) {
  using vrex::rpc::grpc::testing::TlsPeer;
  using vrex::rpc::grpc::testing::TlsPeerScript;
  if (argc != 5) {
    std::fprintf(stderr,
                 "usage: %s <answer|reset|bomb|bomb-1xx|no-h2> <connections> <cert> <key>\n",
                 argv[0]);
    return 2;
  }
  const std::string mode = argv[1];
  TlsPeerScript script;
  script.connections = std::atoi(argv[2]);
  script.cert_file = argv[3];
  script.key_file = argv[4];
  // ExecuteResponse{success: true, msg: "alice\n"}
  script.body =
      vrex::rpc::grpc::testing::FramedMessage(std::string("\x08\x01\x22\x06"
                                                          "alice\n",
                                                          10));
  if (mode == "reset") {
    script.reset_after_answer = true;
  } else if (mode == "bomb" || mode == "bomb-1xx") {
    script.bomb_bytes = 3000;
    script.bomb_count = 50000;
    if (mode == "bomb-1xx") script.informational = 20;
  } else if (mode == "no-h2") {
    script.alpn_h2 = false;
  } else if (mode != "answer") {
    std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
    return 2;
  }
  TlsPeer peer(script);
  std::printf("%d\n", peer.port());
  std::fflush(stdout);
  return 0;  // the destructor waits until the connections are served
}
