#pragma once
// Preparing the run commands ("run", "submit", "infer", "automl run", "automl rerun", and the
// test run): the checks, the entry or configuration file, the ignore patterns, the hooks and the
// hand-over to the source upload.
#include <cstdint>
#include <string_view>
#include <vector>

#include "client/base/result.h"
#include "client/rpc/service.h"

namespace vrex::cmdhelper {

// Which file option names the run's file: "entry" (a Python file) or "config" (JSON or YAML).
using RunType = int32_t;
inline constexpr RunType RunTypeEntry = 1;
inline constexpr RunType RunTypeConfig = 2;

// Runs the catalog command `path` with `arguments` (their count already checked by the runner).
// With `showDefaultIgnore` prints the built-in ignore text, with `showLimits` the stored upload
// limits, and contacts nothing. Otherwise checks the file option's file twice (before and with
// the ignore patterns of its directory), sends only its base name, runs the pre-run hook (unless
// `noVerify`), uploads the file's directory (none when the option is empty) and runs the
// post-run hook. Every refusal of its own and of the upload is given back (an unknown run type
// as the internal error "invalid RunType").
Status Run(rpc::Service& service, std::string_view path, const std::vector<std::string>& arguments,
           bool showDefaultIgnore, bool showLimits, bool noVerify, RunType runType,
           bool hideClientLog);

}  // namespace vrex::cmdhelper
