// transport_bench: pushes (Run) or pulls (DownloadFiles) a payload through the fake Front service
// with this client's transport, and prints throughput and the process's CPU time in the
// reference client's format (reference_client/README.md), with "vrex" in place of "reference".
//
//   transport_bench -addr localhost:PORT -ca ca.pem -mode push|pull -data compressible|random
//                   [-bytes N] [-chunk C]
//   transport_bench -dump-block compressible|random     (the payload block, for checking)
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "bench/transport/bench_payload.h"
#include "client/rpc/grpc/client.h"
#include "protocol/front.pb.h"

namespace {

using namespace vrex;

// Leaves through std::exit, so the caller's stream and connection are not closed in order. Because
// it never returns, callers can use a result right after the check.
[[noreturn]] void Die(const std::string& text) {
  std::fprintf(stderr, "transport_bench: %s\n", text.c_str());
  std::exit(1);
}

// std::clock counts processor time of the whole process, so work on other threads is included
// where the platform follows POSIX.
double CpuSeconds() {
  return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

using rpc::grpc::Connection;

// Sends in a fixed order: request, start with the totals, content pieces, end marker. Only then
// does it read the answer. One message object is reused throughout, so fields set for one piece
// stay until they are changed.
uint64_t Push(Connection& conn, const std::string& kind, const std::string& block, uint64_t size,
              size_t chunk) {
  auto stream = rpc::grpc::OpenClientStream<protocol::FileDataToServer, protocol::ExecuteResponse>(
      conn, "/protocol.Front/Run");
  if (!stream) Die(stream.error().message());
  protocol::FileDataToServer m;
  m.mutable_request()->set_command("push-" + kind);
  m.mutable_request()->set_token("bench");
  if (!stream->Send(m)) Die("send failed");
  m.mutable_sos()->set_totalsize(size);
  m.mutable_sos()->set_totalnumber(1);
  if (!stream->Send(m)) Die("send failed");
  auto* content = m.mutable_content();
  // The second condition lets an empty payload through once, so the service still gets a piece
  // with the file name and size 0. The break at the bottom then ends the loop, since pos stays 0.
  for (uint64_t pos = 0; pos < size || (size == 0 && pos == 0);) {
    // `chunk` must be above 0, or pos would never advance. A size of 2,500,000 with the default
    // chunk gives pieces of 1,048,576, 1,048,576 and 402,848 bytes.
    size_t n = static_cast<size_t>(std::min<uint64_t>(chunk, size - pos));
    std::string* piece = content->mutable_chunk();
    piece->resize(n);
    bench::FillPayload(block, pos, piece->data(), n);
    content->set_position(pos);
    if (pos == 0) {
      content->set_filename("bench.bin");
      content->set_filesize(size);
    } else {
      // Name and size belong to the first piece only; without clearing, the reused message would
      // repeat them.
      content->clear_filename();
      content->clear_filesize();
    }
    if (Status s = stream->Send(m); !s) Die(s.error().message());
    pos += n;
    if (size == 0) break;
  }
  m.mutable_eos();
  if (Status s = stream->Send(m); !s) Die(s.error().message());
  std::string answer;
  protocol::ExecuteResponse r;
  // An error and the end of the stream are told apart: a failed result dies, a false value ends
  // the loop. The answer may be spread over several messages.
  for (;;) {
    auto got = stream->ReceiveInto(r);
    if (!got) Die(got.error().message());
    if (!*got) break;
    answer += r.msg();
  }
  stream->CloseSend();
  // Tests only the beginning of the answer, so the service may add more after the byte count.
  if (answer.rfind("received " + std::to_string(size) + " bytes ", 0) != 0) {
    Die("service answered " + answer);
  }
  return size;
}

// Checks order and totals of what arrives but does not compare the bytes with the payload block.
uint64_t Pull(Connection& conn, const std::string& kind, uint64_t size) {
  auto stream = rpc::grpc::OpenClientStream<protocol::ExecuteRequest, protocol::FileDataToClient>(
      conn, "/protocol.Front/DownloadFiles");
  if (!stream) Die(stream.error().message());
  protocol::ExecuteRequest req;
  req.set_command("pull-" + kind);
  req.set_token("bench");
  if (!stream->Send(req)) Die("send failed");
  uint64_t received = 0, announced = 0;
  protocol::FileDataToClient m;
  for (;;) {
    auto got = stream->ReceiveInto(m);
    if (!got) Die(got.error().message());
    if (!*got) break;
    if (m.has_response() && !m.response().success()) Die("service failed: " + m.response().msg());
    if (!m.has_content()) continue;
    const auto& c = m.content();
    // The total is taken from the piece at position 0. Without such a piece `announced` stays 0,
    // and a non-empty download fails at the end.
    if (c.position() == 0) announced = c.filesize();
    // Each piece must start where the last one ended, so a gap, a repeat or a swap stops the run.
    if (c.position() != received) Die("piece at the wrong position");
    received += c.chunk().size();
  }
  stream->CloseSend();
  if (received != announced || received != size) Die("wrong total");
  return received;
}

}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, std::string> flags = {
      {"data", "compressible"}, {"bytes", std::to_string(1ull << 30)}, {"chunk", "1048576"}};
  for (int i = 1; i < argc; i++) {
    // Leading dashes are dropped, so -mode, --mode and mode=push all work.
    std::string a = argv[i];
    while (!a.empty() && a[0] == '-') a.erase(0, 1);
    size_t eq = a.find('=');
    if (eq != std::string::npos) {
      flags[a.substr(0, eq)] = a.substr(eq + 1);
    } else if (i + 1 < argc) {
      // Takes the next argument as the value even if it starts with a dash. A last flag without a
      // value is ignored.
      flags[a] = argv[++i];
    }
  }
  if (flags.count("dump-block")) {
    std::string block = bench::PayloadBlock(flags["dump-block"]);
    if (block.empty()) Die("unknown data kind");
    std::cout.write(block.data(), static_cast<std::streamsize>(block.size()));
    return 0;
  }
  const std::string mode = flags["mode"], kind = flags["data"];
  // operator[] gives an empty string for a missing flag, so missing and empty are treated alike.
  if (flags["addr"].empty() || flags["ca"].empty() || (mode != "push" && mode != "pull")) {
    std::fprintf(stderr,
                 "usage: transport_bench -addr host:port -ca ca.pem -mode push|pull "
                 "[-data compressible|random] [-bytes N] [-chunk N]\n");
    return 2;
  }
  const uint64_t size = std::stoull(flags["bytes"]);
  const size_t chunk = std::stoul(flags["chunk"]);
  // Built before the clocks start, so generating the data isn't measured. A pull needs the block
  // only to reject an unknown kind.
  const std::string block = bench::PayloadBlock(kind);
  if (block.empty()) Die("unknown data kind " + kind);
  std::ifstream ca_file(flags["ca"]);
  std::stringstream pem;
  pem << ca_file.rdbuf();

  // The measured span covers parsing the roots, dialing and closing as well as the transfer, which
  // weighs more with a small -bytes.
  const double cpu_before = CpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  auto roots = rpc::grpc::RootCertificates::FromPem(pem.str());
  if (!roots) Die(roots.error().message());
  auto conn = rpc::grpc::Connection::Dial(flags["addr"], *roots);
  if (!conn) Die(conn.error().message());
  uint64_t moved = mode == "push" ? Push(*conn, kind, block, size, chunk) : Pull(*conn, kind, size);
  conn->Close();
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpu = CpuSeconds() - cpu_before;
  // 1 << 20 bytes make a MiB, so the default 1 GiB moved in 2 seconds prints 512.00.
  std::printf("vrex %s %s bytes=%llu seconds=%.6f cpu_seconds=%.6f mib_per_s=%.2f\n", mode.c_str(),
              kind.c_str(), static_cast<unsigned long long>(moved), wall, cpu,
              static_cast<double>(moved) / (1 << 20) / wall);
  return 0;
}
