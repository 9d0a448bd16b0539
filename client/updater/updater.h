#pragma once
// Putting a downloaded client in the place of the running one.
#include <string_view>

#include "client/base/result.h"
#include "client/updater/goupdate/goupdate.h"

namespace vrex::updater {

// `download` is the new client as the service sends it, gzip-compressed. Under the executable
// lock, replaces the running executable with it (mode 0755; the old file removed, or hidden where
// it can't be). The new client is written beside the running one as it is decompressed; bytes
// that are no executable for this platform, more than 512 MiB of them, and a new client that
// does not start ("--version" ending well within a few seconds) are refused before it takes the
// old one's place, the running one untouched. When the replacement and its rollback both failed,
// the rollback's error is given. The files are moved with `files`.
Status ReplaceRunningClient(std::string_view download, const goupdate::FileOperations& files = {});

}  // namespace vrex::updater
