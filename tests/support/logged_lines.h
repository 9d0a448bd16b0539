#pragma once
// The log lines written while a piece of a test runs.
#include <string>
#include <string_view>
#include <vector>

#include "client/logger/logger.h"

namespace vrex::testing {

// Log lines written while `body` runs, at `level` and above.
template <class F>
std::vector<std::string> Logged(F body, logger::Level level = logger::Level::kInfo) {
  std::vector<std::string> lines;
  logger::Level old = logger::GetLevel();
  logger::SetLevel(level);
  logger::SetWriter([&](std::string_view line) { lines.emplace_back(line); });
  body();
  logger::SetWriter(nullptr);
  logger::SetLevel(old);
  return lines;
}

}  // namespace vrex::testing
