#include "client/updater/updater.h"

#include <chrono>
#include <cstdint>

#include "client/lockfile/lockfile.h"
#include "client/platform/child_process.h"
#include "client/updater/executable_check.h"
#include "client/updater/gzip_reader.h"

namespace vrex::updater {
namespace {

// The largest new client taken: more is no client but a download that would fill the disk.
constexpr uint64_t kMaxClientSize = uint64_t{512} << 20;

// The decompressed client, refused once it grows past kMaxClientSize.
class BoundedReader : public goupdate::Reader {
 public:
  explicit BoundedReader(goupdate::Reader& reader) : reader_(reader) {}
  Result<size_t> Read(std::span<char> buffer) override {
    Result<size_t> n = reader_.Read(buffer);
    if (!n) return n;
    total_ += *n;
    if (total_ > kMaxClientSize) return Fail("the new client is larger than 512 MiB");
    return n;
  }

 private:
  goupdate::Reader& reader_;
  uint64_t total_ = 0;
};

// Long enough for a client on a busy machine, or one that a virus scanner looks at first.
constexpr std::chrono::seconds kStartBound{10};

// Whether the new client starts at all: a file that is an executable for this platform may still
// lack a library or crash at once, and must not take the place of one that works.
Status Starts(const std::filesystem::path& new_client) {
  if (Status ran = platform::RunQuietly(new_client, {"--version"}, kStartBound); !ran) {
    return Fail("the new client does not start: " + ran.error().message());
  }
  return Ok();
}

}  // namespace

Status ReplaceRunningClient(std::string_view download, const goupdate::FileOperations& files) {
  Result<std::unique_ptr<GzipReader>> reader = GzipReader::Open(download);
  if (!reader) return reader.error();

  Result<lockfile::ScopedLock> lock =
      lockfile::NewAndLockScoped(lockfile::PurposeExecutable, std::chrono::milliseconds(100));
  if (!lock) return lock.error();

  goupdate::Options options;
  options.Verify = CheckExecutableForThisPlatform;
  options.TryRun = Starts;
  BoundedReader bounded(**reader);
  std::optional<goupdate::ApplyError> failed = goupdate::Apply(bounded, std::move(options), files);
  if (!failed) return Ok();
  if (std::optional<Error> rollback = goupdate::RollbackError(*failed)) return *rollback;
  return failed->error();
}

}  // namespace vrex::updater
