#include "client/updater/self_update.h"

#include <charconv>
#include <cstdio>
#include <string>

#include "client/logger/logger.h"
#include "client/platform/environment.h"
#include "client/platform/interrupt.h"
#include "client/platform/rerun.h"
#include "client/updater/client_download.h"
#include "client/updater/platform_text.h"
#include "client/updater/updater.h"
#include "client/version/build_values.h"

namespace vrex::updater {
namespace {

// How many updates led to this run, counted through the environment of the re-runs. A service
// that asks every run for an update would otherwise start an endless chain of processes.
constexpr const char* kUpdateDepthVariable = "VREX_UPDATE_DEPTH";
constexpr int kMaxUpdatesInARow = 2;

int UpdateDepth() {
  std::optional<std::string> text = platform::LookupEnv(kUpdateDepthVariable);
  if (!text) return 0;
  int depth = 0;
  auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), depth);
  if (ec != std::errc() || end != text->data() + text->size() || depth < 0) return 0;
  return depth;
}

// Downloads the new client from the service at `address`: its compressed bytes.
Result<std::string> DownloadNewClient(rpc::Service& service, std::string_view address,
                                      std::string_view certificate) {
  ::protocol::GetClientRequest request;
  request.set_revision(std::string(build::kRevision));
  request.set_platform(std::string(kPlatform));
  ClientDownload download;
  Status received = service.GetClient(address, certificate, request,
                                      [&](const auto& piece) { return download.Add(piece); });
  if (!received) return received.error();
  if (Status whole = download.Finish(); !whole) return whole.error();
  return download.TakeBytes();
}

// Runs the same command line again with the new client, one update deeper, and gives its exit
// status.
Status RerunCommandLine(int depth) {
  // The new run writes to the same streams: what this process printed comes first. An interrupt
  // reaches the new run as well, which decides how it ends; this process stays to hand on that
  // run's exit status.
  std::fflush(nullptr);
  Result<platform::InterruptWatch> keep_waiting_on_interrupt = platform::InterruptWatch::Start();
  if (!keep_waiting_on_interrupt) return keep_waiting_on_interrupt.error();
  Result<int> status =
      platform::RunCommandLineAgain(kUpdateDepthVariable, std::to_string(depth + 1));
  if (!status) {
    logger::Info("unknown error: ", status.error());
    return ExitWith(1);
  }
  return ExitWith(*status);
}

}  // namespace

Status SelfUpdate(rpc::Service& service, const Error& request) {
  const UpdateSource* source = request.update_source();
  if (source == nullptr) return InternalFail("no service to update the client from");
  const int depth = UpdateDepth();
  if (depth >= kMaxUpdatesInARow) {
    return Fail(logger::Sprint("the service keeps asking for a client update: stopped after ",
                               kMaxUpdatesInARow, " updates in a row"));
  }

  Result<std::string> downloaded = DownloadNewClient(service, source->address, source->certificate);
  if (!downloaded) return downloaded.error();
  if (Status replaced = ReplaceRunningClient(*downloaded); !replaced) {
    return Fail(logger::Sprint("unable to update: ", replaced.error()));
  }
  logger::Info("VREX client was updated. Restarting...");
  return RerunCommandLine(depth);
}

}  // namespace vrex::updater
