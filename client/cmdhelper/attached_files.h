#pragma once
// Local files that travel inside a request: the evaluation metric and the data loader of a
// dataset.
#include <string>
#include <string_view>

#include "client/base/result.h"
#include "protocol/front.pb.h"

namespace vrex::cmdhelper {

inline constexpr std::string_view kEvaluationFileName = "evaluation.py";
inline constexpr std::string_view kEvaluationWrongName =
    "evaluation metric filename should be evaluation.py";
inline constexpr std::string_view kDataLoaderFileName = "data_loader.py";
inline constexpr std::string_view kDataLoaderWrongName =
    "data loader filename shoud be data_loader.py";

// The bytes of the local file `path` (UTF-8), which must be a regular file itself (a symbolic
// link is refused, not followed) named exactly `baseName`. The error is the message the command
// ends with: "<path>: no such a file", "<path>: not a regular file", `wrongNameMessage`, or the
// path followed by `readErrorSuffix`.
Result<std::string> ReadAttachedFile(std::string_view path, std::string_view baseName,
                                     std::string_view wrongNameMessage,
                                     std::string_view readErrorSuffix);

// For "dataset change": an "eval-metric" flag naming a file (anything but "mse" or "accuracy")
// and a "data-loader" flag attach that file to the request under its fixed name, in the order of
// the flags, and their values become "custom" and "data_loader.py". A file problem is the
// error (ReadAttachedFile's).
Status AttachDatasetChangeFiles(::protocol::ExecuteRequest& request);

}  // namespace vrex::cmdhelper
