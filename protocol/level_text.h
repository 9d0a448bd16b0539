#pragma once
// User levels in words, for telling a user who may use a command or an option.
#include <string>

#include "protocol/sets.h"

namespace vrex::protocol {

// "level 0", "levels 0-3", "levels 0, 2-4"; "no level" for the empty set. Runs of consecutive
// levels are written as ranges.
std::string LevelsText(const SetUint8& levels);

}  // namespace vrex::protocol
