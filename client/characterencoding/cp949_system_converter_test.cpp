// Compares every byte pair with the C library's own CP949 converter, which the table was generated
// from: catches a damaged table and mistakes in the pointer arithmetic. The C library stops at
// invalid bytes, so only the pairs it accepts are compared character for character.
#include <gtest/gtest.h>
#include <iconv.h>

#include <optional>
#include <string>

#include "client/characterencoding/characterencoding.h"

namespace vrex::characterencoding {
namespace {

class SystemConverter {
 public:
  SystemConverter() : cd_(iconv_open("UTF-8", "CP949")) {}
  ~SystemConverter() {
    if (ok()) iconv_close(cd_);
  }
  SystemConverter(const SystemConverter&) = delete;
  SystemConverter& operator=(const SystemConverter&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // The UTF-8 text of `in`, or nothing when the converter rejects it.
  std::optional<std::string> Convert(std::string in) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char out[16];
    char* in_ptr = in.data();
    char* out_ptr = out;
    size_t in_left = in.size(), out_left = sizeof out;
    if (iconv(cd_, &in_ptr, &in_left, &out_ptr, &out_left) == static_cast<size_t>(-1)) {
      return std::nullopt;
    }
    return std::string(out, out_ptr);
  }

 private:
  iconv_t cd_;
};

TEST(CP949, AgreesWithTheSystemConverterOnEveryPair) {
  SystemConverter system;
  if (!system.ok()) GTEST_SKIP() << "no CP949 converter in the C library";
  int agreed = 0;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x41; trail <= 0xFE; ++trail) {
      const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
      const auto expected = system.Convert(pair);
      const std::string ours = CP949ToUTF8(pair);
      if (expected) {
        ASSERT_EQ(ours, *expected) << std::hex << lead << " " << trail;
        ++agreed;
      } else {
        ASSERT_EQ(ours.substr(0, 3), "\xEF\xBF\xBD") << std::hex << lead << " " << trail;
      }
    }
  }
  EXPECT_EQ(agreed, 17048);
}

}  // namespace
}  // namespace vrex::characterencoding
