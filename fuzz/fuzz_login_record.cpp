// The stored login record's reader on any bytes: it must fail cleanly or give a record that
// writes back to text it reads again as the same record.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "client/authinfo/record_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto record = vrex::authinfo::DecodeAuthInfo(bytes);
  if (!record.ok()) return 0;
  const std::string written = vrex::authinfo::EncodeAuthInfo(*record);
  auto again = vrex::authinfo::DecodeAuthInfo(written);
  if (!again.ok()) std::abort();
  if (vrex::authinfo::EncodeAuthInfo(*again) != written) std::abort();
  (void)vrex::authinfo::IsLoggedIn(*again);
  return 0;
}
