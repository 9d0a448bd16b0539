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
  kExit,         // everything has been said: end with code() as the exit status
};

// Where a newer client is to be had: the service that asked for the update.
struct UpdateSource {
  std::string address;
  std::string certificate;
};

// An error value: its kind, the message the user may eventually see, plus an optional numeric
// code for callers that branch on it (gRPC status codes, errno values, an exit status, ...).
class Error {
 public:
  Error() = default;
  explicit Error(std::string message, int code = 0) : message_(std::move(message)), code_(code) {}
  Error(ErrorKind kind, std::string message, int code = 0)
      : kind_(kind), message_(std::move(message)), code_(code) {}

  ErrorKind kind() const { return kind_; }
  const std::string& message() const { return message_; }
  int code() const { return code_; }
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
  // The same error (kind, code, note, update source) with another message: a layer that adds
  // what failed to a lower layer's error keeps what the lower layer knew.
  Error Reworded(std::string message) const {
    Error out = *this;
    out.message_ = std::move(message);
    return out;
  }

 private:
  ErrorKind kind_ = ErrorKind::kFailed;
  std::string message_;
  int code_ = 0;
  std::string note_;
  std::shared_ptr<const UpdateSource> update_source_;
};

// Tags that make `return Fail("...")` read naturally inside functions returning Result<T>.
inline Error Fail(std::string message, int code = 0) {
  return Error(std::move(message), code);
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
  return Error(ErrorKind::kExit, "", status);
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
