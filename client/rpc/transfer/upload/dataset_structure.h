#pragma once
// The fixed layout of a leaderboard dataset: training, test and submission data with their
// labels, a data loader and an evaluation script.
#include <string>

#include "client/base/result.h"

namespace vrex::rpc::transfer {

// The first way `datasetDir` departs from the layout, as the fatal line to end with: an entry
// that is not in the layout ("invalid file: <path>", "invalid directory: <path>"), an entry of
// the wrong kind or empty ("should be a regular file: <path>", "should not be an empty
// directory: <path>", ...), or a missing one ("file not found: evaluation.py"). Only the top two
// levels are examined; what lies deeper is neither read nor judged. Walk and read errors give the
// system's text.
Status checkDatasetStructure(const std::string& datasetDir);

}  // namespace vrex::rpc::transfer
