// Loading, saving and clearing the record file, always under the login-directory lock.
#include <cerrno>
#include <chrono>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <vector>

#include "client/authinfo/authinfo.h"
#include "client/authinfo/record_format.h"
#include "client/lockfile/lockfile.h"
#include "client/platform/owner_files.h"
#include "client/platform/system_error.h"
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

// The stored record, or null when there is none that counts as logged in; then `unreadable` says
// why a record that is there could not be read (empty: nothing is stored). Fails only when the
// login directory can't be found.
Result<Record> ReadRecord(std::string& unreadable) {
  Result<fs::path> directory = LoginDirectory();
  if (!directory) return directory.error();
  RemoveOldCertificateFile(*directory);
  std::string bytes;
  {
    auto lock = lockfile::NewAndLockScoped(lockfile::PurposeLoginDirectory, kLockRetryInterval);
    if (!lock) {
      unreadable = lock.error().message();
      return NoRecord();
    }
    const fs::path file = *directory / ".vrex_auth";
    errno = 0;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      const int open_error = errno;
      std::error_code ignored;
      if (fs::exists(fs::symlink_status(file, ignored))) {
        unreadable =
            open_error != 0
                ? platform::SystemErrorText(std::error_code(open_error, std::generic_category()))
                : "the file cannot be opened";
      }
      return NoRecord();
    }
    std::ostringstream content;
    errno = 0;
    content << in.rdbuf();
    if (in.bad() || content.fail()) {
      const int read_error = errno;
      unreadable =
          read_error != 0
              ? platform::SystemErrorText(std::error_code(read_error, std::generic_category()))
              : "the file cannot be read";
      return NoRecord();
    }
    bytes = content.str();
  }  // the lock is held only while reading
  Result<AuthInfo> info = DecodeAuthInfo(bytes);
  if (!info) {
    unreadable = info.error().message();
    return NoRecord();
  }
  if (!IsLoggedIn(*info)) return NoRecord();  // a cleared record: logged out
  return std::make_unique<const AuthInfo>(std::move(*info));
}

// The one load of this process, shared by every thread.
struct LoadedRecord {
  std::mutex mutex;
  bool loaded = false;
  std::unique_ptr<const AuthInfo> record;                  // null: the load failed
  std::string unreadable;                                  // why a stored record was not read
  std::optional<Error> no_directory;                       // why the login directory is unknown
  std::vector<std::unique_ptr<const AuthInfo>> forgotten;  // kept alive after a test reset
};

LoadedRecord& Loaded() {
  static LoadedRecord loaded;
  return loaded;
}

}  // namespace

Result<const AuthInfo*> LoadAuthInfo() {
  LoadedRecord& loaded = Loaded();
  std::lock_guard<std::mutex> guard(loaded.mutex);
  if (!loaded.loaded) {
    Result<Record> read = ReadRecord(loaded.unreadable);
    if (read) {
      loaded.record = std::move(*read);
    } else {
      loaded.no_directory = read.error();
    }
    loaded.loaded = true;
  }
  if (loaded.no_directory) return *loaded.no_directory;
  if (!loaded.record) return Error(std::string(kLoginFirstMessage));
  return loaded.record.get();
}

std::string NoRecordReason() {
  LoadedRecord& loaded = Loaded();
  std::lock_guard<std::mutex> guard(loaded.mutex);
  return loaded.unreadable;
}

void ResetLoadedAuthInfoForTesting() {
  LoadedRecord& loaded = Loaded();
  std::lock_guard<std::mutex> guard(loaded.mutex);
  if (loaded.record) loaded.forgotten.push_back(std::move(loaded.record));
  loaded.no_directory.reset();
  loaded.unreadable.clear();
  loaded.loaded = false;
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
  // The file is written and closed before the lock is released.
  return platform::WriteOwnerFile(*directory / ".vrex_auth", EncodeAuthInfo(info) + "\n");
}

Status ClearAuthInfo() {
  return SaveAuthInfo("", "", "UTF-8", nullptr);
}

}  // namespace vrex::authinfo
