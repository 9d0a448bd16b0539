// Loading, saving and clearing the record file, always under the login-directory lock.
#include <chrono>
#include <memory>
#include <optional>

#include "client/authinfo/authinfo.h"
#include "client/authinfo/record_format.h"
#include "client/lockfile/lockfile.h"
#include "client/platform/owner_files.h"
#include "client/util/home.h"
#include "protocol/front.pb.h"

namespace vrex::authinfo {
namespace {

namespace fs = std::filesystem;

constexpr std::chrono::milliseconds kLockRetryInterval(50);

// The login directory, where the record file and its lock live.
Result<fs::path> LoginDirectory() {
  Result<std::string> home = util::GetHomeDir();
  if (!home) return home.error();
  return util::PathFromUtf8(*home);
}

// A certificate file of an earlier layout; removed whenever the record is read or written.
void RemoveOldCertificateFile(const fs::path& directory) {
  std::error_code ignored;
  fs::remove(directory / ".vrex_cert", ignored);
}

using Record = std::unique_ptr<const AuthInfo>;
Record NoRecord() {
  return nullptr;
}

// The stored record, or null when there is none that counts as logged in; then `reason` says why
// a record that is there could not be read (empty: nothing is stored). Fails when the login
// directory can't be found, and when something else than a regular file has the record's name:
// then no login can be read until the user removes it (a login or a logout replaces it).
Result<Record> ReadRecord(std::string& reason) {
  Result<fs::path> directory = LoginDirectory();
  if (!directory) return directory.error();
  RemoveOldCertificateFile(*directory);
  std::string bytes;
  {
    auto lock = lockfile::NewAndLockScoped(lockfile::PurposeLoginDirectory, kLockRetryInterval);
    if (!lock) {
      reason = lock.error().message();
      return NoRecord();
    }
    Result<std::optional<platform::SharedFile>> file =
        platform::ReadSharedFile(*directory / ".vrex_auth");
    if (!file) {
      // "<op> <path>: <reason>": the path is said where the reason is shown.
      const std::string& message = file.error().message();
      const size_t colon = message.rfind(": ");
      reason = colon == std::string::npos ? message : message.substr(colon + 2);
      if (file.error().reason() == ErrorReason::kNotRegularFile) return file.error();
      return NoRecord();
    }
    if (!file->has_value()) return NoRecord();
    bytes = std::move((*file)->content);
  }  // the lock is held only while reading
  Result<AuthInfo> info = DecodeAuthInfo(bytes);
  if (!info) {
    reason = info.error().message();
    return NoRecord();
  }
  if (!IsLoggedIn(*info)) return NoRecord();  // a cleared record: logged out
  return std::make_unique<const AuthInfo>(std::move(*info));
}

}  // namespace

LoadedAuthInfo LoadAuthInfo() {
  LoadedAuthInfo loaded;
  Result<Record> read = ReadRecord(loaded.reason_);
  if (read) {
    loaded.record_ = std::move(*read);
  } else {
    loaded.unreadable_ = read.error();
  }
  return loaded;
}

Result<const AuthInfo*> LoadedAuthInfo::Record() const {
  if (unreadable_) return *unreadable_;
  if (!record_) return Error(std::string(kLoginFirstMessage));
  return record_.get();
}

Status LoadedAuthInfo::Readable() const {
  if (unreadable_) return *unreadable_;
  return Ok();
}

Status SaveAuthInfo(std::string_view server_address, std::string_view certificate,
                    std::string_view encoding, const ::protocol::LoginResponse* response) {
  AuthInfo info;
  info.ServerAddress = std::string(server_address);
  info.Certificate = std::string(certificate);
  info.Token = response != nullptr ? response->token() : std::string();
  info.Encoding = std::string(encoding);
  const bool limits = response != nullptr && response->has_restrictions();
  const auto& r = limits ? response->restrictions()
                         : ::protocol::LoginResponse::Restrictions::default_instance();
  info.SizeOfUploadableFileChunk = r.size_of_uploadable_file_chunk();
  info.MaxNumberOfUploadableSourceFiles = r.max_number_of_uploadable_source_files();
  info.MaxTotalSizeOfUploadableSourceFiles = r.max_total_size_of_uploadable_source_files();
  info.MaxTotalSizeOfUploadableDatasetFiles = r.max_total_size_of_uploadable_dataset_files();

  Result<fs::path> directory = LoginDirectory();
  if (!directory) return directory.error();
  RemoveOldCertificateFile(*directory);
  auto lock = lockfile::NewAndLockScoped(lockfile::PurposeLoginDirectory, kLockRetryInterval);
  if (!lock) return lock.error();
  // The new record takes the name before the lock is released; whatever had it is never
  // written through.
  return platform::WriteOwnerFile(*directory / ".vrex_auth", EncodeAuthInfo(info) + "\n");
}

Status ClearAuthInfo() {
  return SaveAuthInfo("", "", "UTF-8", nullptr);
}

}  // namespace vrex::authinfo
