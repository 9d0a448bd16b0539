#pragma once
// One record of comma-separated values, as text-list options take them: "a,b" is two items, a
// quoted item may hold commas ("a,\"b,c\""), and "" inside quotes is one quotation mark.
#include <string>
#include <string_view>
#include <vector>

#include "client/base/result.h"

namespace vrex::cli {

// Splits one record; the empty text gives no items.
Result<std::vector<std::string>> SplitCsvRecord(std::string_view text);

// Joins items into one record, quoting those that need it; SplitCsvRecord gives them back.
std::string JoinCsvRecord(const std::vector<std::string>& items);

}  // namespace vrex::cli
