#pragma once
// The stored login record (".vrex_auth" in the login directory): what a login gave, read by
// every command that talks to the service.
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "client/base/result.h"

namespace protocol {
class LoginResponse;
}

namespace vrex::authinfo {

inline constexpr std::string_view kLoginFirstMessage = "Please login first";

// Each field may be absent, which is not the same as empty. A saved record has all eight.
struct AuthInfo {
  std::optional<std::string> ServerAddress;  // host ":" port
  std::optional<std::string> Certificate;    // bytes: PEM of the roots trusted for the service
  std::optional<std::string> Token;
  std::optional<std::string> Encoding;  // "UTF-8" or "CP949"
  std::optional<uint64_t> SizeOfUploadableFileChunk;
  std::optional<uint64_t> MaxNumberOfUploadableSourceFiles;
  std::optional<uint64_t> MaxTotalSizeOfUploadableSourceFiles;
  std::optional<uint64_t> MaxTotalSizeOfUploadableDatasetFiles;

  bool operator==(const AuthInfo&) const = default;
};

// What one read of the record file found. Reading it is the client's once per invocation (the top
// reads it and hands it down); a value keeps what was read, whatever happens to the file later,
// and its record lives as long as the value (moving it keeps the record where it is).
class LoadedAuthInfo {
 public:
  // The record, or why there is none: a login directory that can't be found, and a record name
  // held by something else than a regular file ("<path>: not a regular file", refused without
  // waiting on it), give their own error (the fatal line to show); every other failure gives
  // kLoginFirstMessage. A record loads only when its server address, certificate, token and
  // encoding are all present and non-empty.
  Result<const AuthInfo*> Record() const;

  // The fatal line of Record() when there is no record to read at all (see there); ok when a
  // record loaded and when the user is merely logged out.
  Status Readable() const;

  // After Record() failed, why, for telling the user: empty when nothing is stored (no record
  // file, or the cleared record of a logout), otherwise why the record file that is there could
  // not be read ("malformed login record", "permission denied", ...).
  const std::string& NoRecordReason() const { return reason_; }

 private:
  friend LoadedAuthInfo LoadAuthInfo();

  std::unique_ptr<const AuthInfo> record_;  // null: none that counts as logged in
  std::optional<Error> unreadable_;         // why there is no record to read at all
  std::string reason_;                      // why a stored record was not read
};

// Reads the record file now, under the login-directory lock.
LoadedAuthInfo LoadAuthInfo();

// Writes a new record under the login-directory lock: the address, certificate and encoding as
// given, the token and the four limits from `response` (empty and 0 when it, or its
// restrictions, are absent). The record is a new file with owner-only access, written beside
// the old name and renamed over it.
Status SaveAuthInfo(std::string_view server_address, std::string_view certificate,
                    std::string_view encoding, const ::protocol::LoginResponse* response);

// Saves the cleared record (logged out); a failure's message is the fatal line to show.
Status ClearAuthInfo();

// Field values of a record that may be absent (nullptr): the empty text or 0 when the record or
// the field is absent.
std::string GetServerAddress(const AuthInfo* info);
std::string GetCertificate(const AuthInfo* info);  // bytes
std::string GetToken(const AuthInfo* info);
std::string GetEncoding(const AuthInfo* info);
uint64_t GetMaxSizeOfUploadableFileChunk(const AuthInfo* info);
uint64_t GetMaxNumberOfUploadableSourceFiles(const AuthInfo* info);
uint64_t GetMaxTotalSizeOfUploadableSourceFiles(const AuthInfo* info);
uint64_t GetMaxTotalSizeOfUploadableDatasetFiles(const AuthInfo* info);

// The run upload limits, two lines ("maximum number of files: N", "maximum total size of
// files: <size text>"), on `out`, flushed; the text alone from RunLimitsText.
void PrintRunLimits(std::ostream& out, const AuthInfo* info);
std::string RunLimitsText(const AuthInfo* info);
// The dataset push limit, one line in the same form.
void PrintDatasetPushLimits(std::ostream& out, const AuthInfo* info);
std::string DatasetPushLimitsText(const AuthInfo* info);

}  // namespace vrex::authinfo
