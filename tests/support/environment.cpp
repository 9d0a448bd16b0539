/*
 * Saves a variable's value before overwriting it and writes it back on destruction; a variable
 * that was unset is removed again.
 */
#include "tests/support/environment.h"

#include <utility>

#include "client/platform/environment.h"

namespace vrex::testing {

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)), before_(platform::LookupEnv(name_)) {
  SetEnv(name_, value);
}

ScopedEnv::~ScopedEnv() {
  SetEnv(name_, before_);
}

}  // namespace vrex::testing
