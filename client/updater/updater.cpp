#include "client/updater/updater.h"

#include <chrono>

#include "client/lockfile/lockfile.h"
#include "client/updater/executable_check.h"
#include "client/updater/goupdate/goupdate.h"
#include "client/updater/gzip_reader.h"

namespace vrex::updater {

Status SelfUpdate(std::string_view download) {
  Result<std::unique_ptr<GzipReader>> reader = GzipReader::Open(download);
  if (!reader) return reader.error();

  Result<lockfile::ScopedLock> lock =
      lockfile::NewAndLockScoped(lockfile::PurposeExecutable, std::chrono::milliseconds(100));
  if (!lock) return lock.error();

  goupdate::Options options;
  options.Verify = CheckExecutableForThisPlatform;
  std::optional<goupdate::ApplyError> failed = goupdate::Apply(**reader, std::move(options));
  if (!failed) return Ok();
  if (std::optional<Error> rollback = goupdate::RollbackError(*failed)) return *rollback;
  return failed->error();
}

}  // namespace vrex::updater
