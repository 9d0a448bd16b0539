#pragma once
// The stored login record (.vrex_auth) written by hand: what a user who logged in at some level
// would have, for the Linux client and the Windows one alike.
#include <cstdint>
#include <string>

namespace vrex::testing {

struct Login {
  int level = 0;
  std::string encoding = "UTF-8";
  std::string address = "localhost:1";  // the service the client talks to
  std::string ca_pem = "unused";        // the root it trusts
  // The stored upload limits.
  uint64_t chunk_size = 1048576;
  uint64_t max_source_files = 100;
  uint64_t max_source_size = 1048576;
  uint64_t dataset_limit = 1048576;
};

// The record's text, one line.
std::string LoginRecord(const Login& login);

// A login token of user "u1", account "alice", at `level`.
std::string TokenForLevel(int level);

}  // namespace vrex::testing
