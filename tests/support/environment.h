#pragma once
// The environment of the test process itself, changed where the client's own lookups
// (client/platform/environment.h) see it: setenv on Linux, the wide-character block on Windows.
#include <optional>
#include <string>

namespace vrex::testing {

// Sets `name` to `value` (nothing: removes it) for this process.
void SetEnv(const std::string& name, const std::optional<std::string>& value);

// Sets a variable for the object's lifetime, then puts back what was there before.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  // Changes the value again; the one put back stays the one from before construction.
  void Set(const std::optional<std::string>& value) { SetEnv(name_, value); }

 private:
  std::string name_;
  std::optional<std::string> before_;
};

}  // namespace vrex::testing
