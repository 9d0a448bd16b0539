#include "client/rpc/self_update.h"

#include <charconv>
#include <cstdio>
#include <string>

#include "client/logger/logger.h"
#include "client/platform/environment.h"
#include "client/platform/interrupt.h"
#include "client/platform/rerun.h"
#include "client/rpc/calls/call_failure.h"
#include "client/rpc/client_download.h"
#include "client/rpc/connect.h"
#include "client/rpc/platform_text.h"
#include "client/updater/updater.h"
#include "client/version/build_values.h"

namespace vrex::rpc {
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

// Downloads the new client; every failure ends the process.
std::string Download(std::string_view address, std::string_view certificate) {
  Client client = newClient(address, certificate);
  ::protocol::GetClientRequest request;
  request.set_revision(std::string(build::kRevision));
  request.set_platform(std::string(kPlatform));
  Result<GetClientStream> opened = client.front.GetClient(request);
  if (!opened) FailCallOpening(opened.error(), address, "could not execute getclient");
  GetClientStream stream = std::move(*opened);

  ClientDownload download;
  ::protocol::GetClientResponse message;
  for (;;) {
    Result<bool> received = stream.ReceiveInto(message);
    if (!received) logger::Fatal("unable to check: ", received.error());
    if (!*received) break;
    switch (message.var_case()) {
      case ::protocol::GetClientResponse::kResponse:
        if (message.response().success()) continue;
        stream.Cancel();
        client.connection.Close();
        logger::FatalMessage(message.response().msg());
      case ::protocol::GetClientResponse::kContent:
        if (Status added = download.Add(message.content()); !added) {
          logger::FatalMessage(added.error().message());
        }
        continue;
      default:
        logger::FatalMessage("invalid stream message sequence");
    }
  }
  stream.CloseSend();
  client.connection.Close();
  if (Status whole = download.Finish(); !whole) logger::FatalMessage(whole.error().message());
  return download.TakeBytes();
}

}  // namespace

void selfUpdateAndRetry(std::string_view address, std::string_view certificate) {
  const int depth = UpdateDepth();
  if (depth >= kMaxUpdatesInARow) {
    logger::Fatal("the service keeps asking for a client update: stopped after ", kMaxUpdatesInARow,
                  " updates in a row");
  }

  const std::string downloaded = Download(address, certificate);
  if (Status updated = updater::SelfUpdate(downloaded); !updated) {
    logger::Fatal("unable to update: ", updated.error());
  }
  logger::Info("VREX client was updated. Restarting...");

  // The new run writes to the same streams: what this process printed comes first. An interrupt
  // reaches the new run as well, which decides how it ends; unless the outdated call's own
  // watcher is still there, this process stays to hand on that run's exit status.
  std::fflush(nullptr);
  platform::InterruptWatch keep_waiting_on_interrupt;
  Result<int> status =
      platform::RunCommandLineAgain(kUpdateDepthVariable, std::to_string(depth + 1));
  if (!status) {
    logger::Info("unknown error: ", status.error());
    logger::Exit(1);
  }
  logger::Exit(*status);
}

}  // namespace vrex::rpc
