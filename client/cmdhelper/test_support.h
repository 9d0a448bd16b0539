#pragma once
// Tests only: a stored login in a throwaway login directory, and option values reset to their
// defaults the way registering them on the command line does.
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/cmdhelper/invocation.h"

#include "client/platform/system.h"
#include "protocol/catalog.h"
#include "tests/support/process.h"

namespace vrex::cmdhelper::fixture {

// A token of user "u1" / account "alice" at `level` (header.payload.signature, base64url).
std::string TokenForLevel(int level);

// The login directory of the process (VREX_AUTH_DIR) for the lifetime of the object, with a
// record stored in it and loaded as an invocation loads it.
class StoredLogin {
 public:
  // `token` empty: TokenForLevel(level). `store` false: the directory stays empty (logged out).
  explicit StoredLogin(int level, std::string encoding = "UTF-8", std::string token = "",
                       bool store = true);
  ~StoredLogin();
  StoredLogin(const StoredLogin&) = delete;
  StoredLogin& operator=(const StoredLogin&) = delete;

  const vrex::testing::TempDir& dir() const { return dir_; }
  // The login as loaded right after it was stored.
  const Login& login() const { return *login_; }
  // An invocation of this login against `service`, writing to `out` and `err`.
  Invocation InvocationFor(rpc::Service& service, std::vector<std::string> command_line = {},
                           std::ostream& out = std::cout, std::ostream& err = std::cerr) const {
    return {service, *login_, std::move(command_line), out, err};
  }

 private:
  vrex::testing::TempDir dir_;
  std::optional<Login> login_;
};

// U+AC00 as the command line hands it over when the stored encoding is CP949: in code page 949
// (B0 A1) on Linux; on Windows the command line comes in UTF-16 and is read as UTF-8, which must
// not be converted again.
inline constexpr std::string_view kTypedHangul = platform::kWindows ? "\xEA\xB0\x80" : "\xB0\xA1";

// Stores every option's default into its value.
void ResetToDefaults(protocol::Catalog& catalog);

}  // namespace vrex::cmdhelper::fixture
