#pragma once
// Errors as values: an operation gives back either its result or an Error, and only the top of
// the program (client/cmd/outcome.h) turns an Error into a log line and an exit status.
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace vrex {

// What an error means for the program as a whole; the top of the program turns each kind into
// its log line and exit status, and nothing below it ends the process.
enum class ErrorKind {
  kFailed,       // the message is the fatal log line; exit status 1
  kUsage,        // "Error: <message>" and the command's usage; exit status 1
  kInterrupted,  // stopped by Ctrl-C: the message at info level; exit status 1
  kNeedsUpdate,  // the service wants a newer client: update, then run the command line again
  kInternal,     // built-in data and code disagree: the message alone; exit status 2
  kExit,         // everything has been said: end with exit_status() as the exit status
};

// Where a newer client is to be had: the service that asked for the update.
struct UpdateSource {
  std::string address;
  std::string certificate;
};

// Why an operation failed, for the few callers that answer one case in their own words; kNone
// for every other error.
enum class ErrorReason {
  kNone,
  kNotRegularFile,      // the file to read is something else (a directory, a link, a device)
  kNameOfAWrittenFile,  // the name to give leads to a file written earlier in the same run
};

}  // namespace vrex

namespace vrex::rpc::grpc {
// The gRPC status codes (client/rpc/grpc/status.h lists them): declared here only so that an
// error of the gRPC layer can carry its code.
enum class StatusCode : int;
}  // namespace vrex::rpc::grpc

namespace vrex {

// An error value: its kind, the message the user may eventually see, and what callers branch on,
// each in a field of its own so that one meaning is never read as another: the exit status of a
// kExit error, the system's error number of a failed system call, the gRPC status code of an
// error of the gRPC layer, and a reason.
class Error {
 public:
  Error() = default;
  explicit Error(std::string message) : message_(std::move(message)) {}
  Error(ErrorKind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

  ErrorKind kind() const { return kind_; }
  const std::string& message() const { return message_; }
  // For kExit: the status to end the program with; 0 for every other kind.
  int exit_status() const { return exit_status_; }
  // The number the system gave for a failed system call (an errno value on Linux, a Windows or
  // Winsock error code on Windows); 0 for an error that is not a system call's.
  int system_error() const { return system_error_; }
  Error& set_system_error(int number) {
    system_error_ = number;
    return *this;
  }
  // The status code of an error of the gRPC layer (grpc::CodeOf reads it); none for others.
  std::optional<rpc::grpc::StatusCode> rpc_code() const { return rpc_code_; }
  Error& set_rpc_code(std::optional<rpc::grpc::StatusCode> code) {
    rpc_code_ = code;
    return *this;
  }
  ErrorReason reason() const { return reason_; }
  Error& set_reason(ErrorReason reason) {
    reason_ = reason;
    return *this;
  }
  // For kNeedsUpdate: the service to download the new client from (null when not known).
  const UpdateSource* update_source() const { return update_source_.get(); }
  Error& set_update_source(UpdateSource source) {
    update_source_ = std::make_shared<const UpdateSource>(std::move(source));
    return *this;
  }
  // A line the top of the program logs at info level just before the error's own line, saying
  // who can help; empty for none.
  const std::string& note() const { return note_; }
  Error& set_note(std::string note) {
    note_ = std::move(note);
    return *this;
  }
  // The same error (kind, what it carries, note, update source) with another message: a layer
  // that adds what failed to a lower layer's error keeps what the lower layer knew.
  Error Reworded(std::string message) const {
    Error out = *this;
    out.message_ = std::move(message);
    return out;
  }

 private:
  friend Error ExitWith(int status);

  ErrorKind kind_ = ErrorKind::kFailed;
  std::string message_;
  int exit_status_ = 0;
  int system_error_ = 0;
  std::optional<rpc::grpc::StatusCode> rpc_code_;
  ErrorReason reason_ = ErrorReason::kNone;
  std::string note_;
  std::shared_ptr<const UpdateSource> update_source_;
};

// Tags that make `return Fail("...")` read naturally inside functions returning Result<T>.
inline Error Fail(std::string message) {
  return Error(std::move(message));
}
// A failed system call: its message and the number the system gave for it.
inline Error SystemFail(std::string message, int number) {
  return Error(std::move(message)).set_system_error(number);
}
inline Error UsageFail(std::string message) {
  return Error(ErrorKind::kUsage, std::move(message));
}
inline Error InterruptedFail(std::string message) {
  return Error(ErrorKind::kInterrupted, std::move(message));
}
inline Error InternalFail(std::string message) {
  return Error(ErrorKind::kInternal, std::move(message));
}
inline Error NeedsUpdateFail() {
  return Error(ErrorKind::kNeedsUpdate, "the client needs an update");
}
// The service at `address`, trusted with `certificate`, says this client is outdated.
inline Error NeedsUpdateFail(std::string address, std::string certificate) {
  return NeedsUpdateFail().set_update_source({std::move(address), std::move(certificate)});
}
// Ends the program with `status`, adding nothing to what has been written.
inline Error ExitWith(int status) {
  Error error(ErrorKind::kExit, "");
  error.exit_status_ = status;
  return error;
}

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit on purpose
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const Error& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

// Result of an operation that gives nothing back but may fail.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)) {}  // NOLINT: implicit on purpose

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return *error_; }

 private:
  std::optional<Error> error_;
};

using Status = Result<void>;

inline Status Ok() {
  return Status();
}

}  // namespace vrex
