/*
 * Checks encoding and decoding against fixed pairs in both alphabets, then feeds the decoder text
 * it must refuse.
 */
#include "client/util/base64.h"

#include <gtest/gtest.h>

namespace vrex::util {
namespace {

TEST(Base64Test, RoundTripsBothAlphabets) {
  // The bytes fb ff bf split into 62, 63, 62, 63, the two values where the alphabets differ. The
  // explicit length 3 keeps the leading NUL byte.
  const struct {
    std::string bytes, standard, url;
  } cases[] = {
      {"", "", ""},
      {"f", "Zg==", "Zg=="},
      {"fo", "Zm8=", "Zm8="},
      {"foo", "Zm9v", "Zm9v"},
      {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
      {"\xfb\xff\xbf", "+/+/", "-_-_"},
      {std::string("\0\x01\x02", 3), "AAEC", "AAEC"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Base64Encode(c.bytes), c.standard);
    EXPECT_EQ(Base64Encode(c.bytes, Base64Alphabet::kUrlSafe), c.url);
    EXPECT_EQ(Base64Decode(c.standard), c.bytes);
    EXPECT_EQ(Base64Decode(c.url, Base64Alphabet::kUrlSafe), c.bytes);
  }
  EXPECT_EQ(Base64Decode("Zm9v\r\nYmFy\n"), "foobar");
}

TEST(Base64Test, RejectsMalformedText) {
  // "Zg== " fails on its length of 5, since a space is not skipped as a line break is.
  const char* cases[] = {
      "Zg", "Zg=", "Zm9", "Z===", "====", "Zg==Zg==", "Zm=v", "Zm9v!A==", "-_-_", "Zg== "};
  for (const char* text : cases) EXPECT_FALSE(Base64Decode(text).has_value()) << text;
  EXPECT_FALSE(Base64Decode("+/+/", Base64Alphabet::kUrlSafe).has_value());
}

}  // namespace
}  // namespace vrex::util
