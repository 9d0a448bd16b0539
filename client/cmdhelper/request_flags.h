#pragma once
// Turning a command's option values into the typed flags of its request: only options the user
// may use, only values that differ from the default, in ascending order of option name.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "client/base/result.h"
#include "protocol/catalog.h"
#include "protocol/front.pb.h"

namespace vrex::cmdhelper {

// Appends the flags of the options of the catalog entry named by request.command(), reading the
// values the parser stored in the process-wide catalog. Every offered option is validated, also
// at its default: a range or choice failure fails with "invalid value for --<name> option". Text
// options are converted from the console `encoding` to UTF-8 before they are compared with their
// default. Catalog defects (no such command, an unknown option kind) are internal errors.
Status AddFlags(::protocol::ExecuteRequest& request, uint8_t level, std::string_view encoding);
// The same against any catalog (for tests with a catalog of their own).
Status AddFlags(const protocol::Catalog& catalog, ::protocol::ExecuteRequest& request,
                uint8_t level, std::string_view encoding);

// The kind-specific steps of AddFlags.

// Appends varString `name` = the converted value, unless it equals `defaultValue`.
Status addFlagString(::protocol::ExecuteRequest& request, std::string_view encoding,
                     const std::string& value, const std::string& defaultValue,
                     const std::string& name);

// Appends varCount `name` = `value` unless it equals `defaultValue`. A count that has no entry in
// `countLevels`, or whose entry lacks `level`, fails with
// "you are not allowed to use this option: --<name>".
Status addFlagCount(::protocol::ExecuteRequest& request, uint8_t level,
                    const protocol::FlagCount::CountLevels& countLevels, int64_t value,
                    int64_t defaultValue, const std::string& name);

// Appends varStringMultiple `name` = the converted list, unless it equals `defaults` element by
// element.
Status addFlagStringMultiple(::protocol::ExecuteRequest& request, std::string_view encoding,
                             const std::vector<std::string>& values,
                             const std::vector<std::string>& defaults, const std::string& name);

}  // namespace vrex::cmdhelper
