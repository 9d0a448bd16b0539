#pragma once
// What every call on a command stream shares: connecting and opening the stream (with the
// network hint and "could not execute ..." when that fails), the Ctrl-C watcher, the receiving
// of the service's answers and the end of the call. Each call adds only what is its own.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "client/authinfo/authinfo.h"
#include "client/base/result.h"
#include "client/rpc/calls/interrupt_watcher.h"
#include "client/rpc/calls/response_handler.h"
#include "client/rpc/connection/connect.h"

namespace vrex::rpc {

// "<what>: <error>" for a call that could not be opened, after the network hint for `address`
// when the service could not be reached (status Unavailable).
Error CallOpeningError(const Error& error, std::string_view address, std::string_view what);

// One call on a connection of its own. Leaving the session (on any path) stops the watcher,
// cancels the call and closes the connection.
template <class Stream>
class CallSession {
 public:
  // The service of the login record `info` (may be null: every stored value then reads empty).
  explicit CallSession(const authinfo::AuthInfo* info)
      : CallSession(authinfo::GetServerAddress(info), authinfo::GetCertificate(info)) {}
  CallSession(std::string address, std::string certificate)
      : address_(std::move(address)), certificate_(std::move(certificate)) {}
  ~CallSession() { End(); }
  CallSession(const CallSession&) = delete;
  CallSession& operator=(const CallSession&) = delete;

  // Connects and opens the stream with `open(FrontClient&)`. Errors: the connection's, and
  // CallOpeningError with `what` ("could not execute interactive", ...).
  template <class Opener>
  Status Open(std::string_view what, Opener open) {
    Result<Client> client = newClient(address_, certificate_);
    if (!client) return client.error();
    client_.emplace(std::move(*client));
    Result<Stream> opened = open(client_->front);
    if (!opened) return CallOpeningError(opened.error(), address_, what);
    stream_.emplace(std::move(*opened));
    return Ok();
  }

  Stream& stream() { return *stream_; }

  // Starts the Ctrl-C watcher once the request went out. The watcher holds its own handles of
  // the stream and the connection, so it may close or cancel from its thread. A watcher that
  // can't be had (no descriptor left) is the call's failure: every failure and end of the call
  // gives its error from then on.
  void Watch(std::string command) {
    Result<std::unique_ptr<InterruptWatcher>> started = InterruptWatcher::Start(
        std::move(command), [stream = *stream_]() mutable { stream.CloseSend(); },
        [stream = *stream_, connection = client_->connection]() mutable {
          stream.Cancel();
          connection.Close();
        });
    if (!started) {
      unwatched_ = started.error();
      return;
    }
    watcher_ = std::move(*started);
  }
  // The handler of this call's answers: a request to update names this call's service.
  ResponseHandler Answers(OutputPrinter& printer, bool server_logs_as_warnings) const {
    return ResponseHandler({.server_logs_as_warnings = server_logs_as_warnings,
                            .address = address_,
                            .certificate = certificate_},
                           printer);
  }

  bool Interrupted() const { return watcher_ && watcher_->Interrupted(); }
  // A failure of the call: after Ctrl-C it is the interrupt's doing, and the interrupt is given.
  Error Failed(Error error) const {
    if (unwatched_) return *unwatched_;
    return Interrupted() ? watcher_->InterruptedError() : std::move(error);
  }
  Status Failed(Status status) const {
    if (!status) return Failed(status.error());
    if (unwatched_) return *unwatched_;
    return Interrupted() ? Status(watcher_->InterruptedError()) : Ok();
  }

  // Receives and handles answers until the service ends the stream normally. Errors: the
  // handler's, and "<receive_failure> <error>" (receive_failure: "execute interactive failed:")
  // when the stream breaks.
  Status ReceiveAnswers(std::string_view receive_failure, ResponseHandler& handler) {
    if (unwatched_) return *unwatched_;
    ::protocol::ExecuteResponse response;
    for (;;) {
      Result<bool> received = stream_->ReceiveInto(response);
      if (Interrupted()) return watcher_->InterruptedError();
      if (!received) return received.error().Reworded(Concat(receive_failure, received.error()));
      if (!*received) return Ok();
      if (Status handled = handler.Handle(response); !handled) return Failed(handled.error());
    }
  }

  // The normal end: half-closes, lets the watcher go, ends the call and closes the connection.
  // Gives the interrupt when Ctrl-C came first.
  Status Finish() {
    stream_->CloseSend();
    if (watcher_) watcher_->Finish();
    Status outcome = Failed(Ok());
    End();
    return outcome;
  }

 private:
  static std::string Concat(std::string_view failure, const Error& error) {
    std::string text(failure);
    text.push_back(' ');
    text.append(error.message());
    return text;
  }

  void End() {
    if (watcher_) watcher_->Finish();
    if (stream_) stream_->Cancel();
    if (client_) client_->connection.Close();
  }

  std::string address_;
  std::string certificate_;
  std::optional<Client> client_;
  std::optional<Stream> stream_;
  std::unique_ptr<InterruptWatcher> watcher_;
  std::optional<Error> unwatched_;  // why Watch() found no watcher
};

}  // namespace vrex::rpc
