#include "client/util/text.h"

#include <gtest/gtest.h>

namespace vrex::util {
namespace {

// UTF-8 form of one code point.
std::string Utf8(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    s.push_back(static_cast<char>(0xC0 | (c >> 6)));
    s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    s.push_back(static_cast<char>(0xE0 | (c >> 12)));
    s.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
  return s;
}

TEST(ContainsSpaceTest, EveryWhiteSpaceCharacterAnywhere) {
  const char32_t spaces[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,   0x1680,
                             0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
                             0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  ASSERT_EQ(std::size(spaces), 25u);
  for (char32_t c : spaces) {
    EXPECT_TRUE(ContainsSpace(Utf8(c))) << std::hex << static_cast<uint32_t>(c);
    EXPECT_TRUE(ContainsSpace("ab" + Utf8(c))) << std::hex << static_cast<uint32_t>(c);
    EXPECT_TRUE(ContainsSpace("\xed\x95\x9c" + Utf8(c) + "z"))
        << std::hex << static_cast<uint32_t>(c);
  }
}

TEST(ContainsSpaceTest, TextsWithoutWhiteSpace) {
  const std::string cases[] = {
      "",
      "alice",
      "\xed\x95\x9c\xea\xb8\x80",  // Hangul
      Utf8(0x200B),                // zero width space is not white space
      Utf8(0x180E),                // nor is the Mongolian vowel separator any more
      Utf8(0xFEFF),                // nor the byte order mark
      "\xc0\xa0",                  // overlong form of a blank
      "\xe0\x80\xa0",              // another overlong blank
      "\xc2",                      // truncated U+0085 / U+00A0
      "\xe2\x80",                  // truncated U+2000
      "\x85\xa0",                  // stray continuation bytes
      std::string("a\0b", 3),      // NUL is not white space
  };
  for (const std::string& text : cases) EXPECT_FALSE(ContainsSpace(text)) << text;
  // Decoding resynchronises after a bad byte.
  EXPECT_TRUE(ContainsSpace("\xf0\xe2\x80\x80"));
  EXPECT_TRUE(ContainsSpace("\xc2\xc2\xa0"));
}

TEST(PluralizationTest, PluralOnlyAboveOne) {
  EXPECT_EQ(Pluralization(-1, "file", "files"), "file");
  EXPECT_EQ(Pluralization(0, "file", "files"), "file");
  EXPECT_EQ(Pluralization(1, "file", "files"), "file");
  EXPECT_EQ(Pluralization(2, "file", "files"), "files");
  EXPECT_EQ(Pluralization(1000000, "file", "files"), "files");
}

}  // namespace
}  // namespace vrex::util
