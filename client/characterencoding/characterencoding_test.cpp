#include "client/characterencoding/characterencoding.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "client/base/utf8.h"
#include "client/characterencoding/cp949_table.h"

namespace vrex::characterencoding {
namespace {

std::string UTF8(char32_t cp) {
  std::string s;
  utf8::Append(s, cp);
  return s;
}

const std::string kGa = "\xEA\xB0\x80";         // U+AC00, 0xB0 0xA1
const std::string kTtae = "\xEB\x98\xA0";       // U+B620, outside KS X 1001: 0x8C 0x63
const std::string kEmoji = "\xF0\x9F\x98\x80";  // U+1F600, no code
const std::string kFFFD = "\xEF\xBF\xBD";

// The bytes of `s` as numbers: "[240 159 152]".
std::string Bytes(const std::string& s) {
  std::string out = "[";
  for (const char ch : s) {
    if (out.size() > 1) out.push_back(' ');
    out += std::to_string(static_cast<unsigned char>(ch));
  }
  return out + "]";
}

TEST(UTF8ToCP949, ConvertsWholeText) {
  struct Case {
    std::string in, converted;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"plain ASCII\r\n\t~\x7f", "plain ASCII\r\n\t~\x7f"},
      {kGa, "\xB0\xA1"},
      {kTtae, "\x8C\x63"},
      {"\xC2\xB7", "\xA1\xA4"},  // a two-byte UTF-8 character
      {"a" + kGa + " b" + kTtae + "\n", "a\xB0\xA1 b\x8C\x63\n"},
  };
  for (const auto& c : cases) {
    const auto r = UTF8ToCP949(c.in);
    ASSERT_TRUE(r.ok()) << c.in;
    EXPECT_EQ(r->converted, c.converted) << c.in;
    EXPECT_EQ(r->rest, "") << c.in;
  }
}

TEST(UTF8ToCP949, HoldsBackAnIncompleteLastCharacter) {
  struct Case {
    std::string in, converted, rest;
  };
  const std::vector<Case> cases = {
      {kGa.substr(0, 1), "", kGa.substr(0, 1)},
      {kGa.substr(0, 2), "", kGa.substr(0, 2)},
      {"ok" + kGa + kTtae.substr(0, 1), "ok\xB0\xA1", kTtae.substr(0, 1)},
      {"x\xC2", "x", "\xC2"},
      // An emoji cut short is only held back; it fails once it is complete.
      {kEmoji.substr(0, 3), "", kEmoji.substr(0, 3)},
  };
  // A wrong look-back converts the cut character, which fails.
  for (const auto& c : cases) {
    const auto r = UTF8ToCP949(c.in);
    ASSERT_TRUE(r.ok()) << Bytes(c.in) << ": " << r.error().message();
    EXPECT_EQ(Bytes(r->converted), Bytes(c.converted)) << Bytes(c.in);
    EXPECT_EQ(Bytes(r->rest), Bytes(c.rest)) << Bytes(c.in);
  }
}

// Feeds pieces the way the output stream does: the rest goes in front of the next piece.
std::string ConvertPieces(const std::vector<std::string>& pieces, std::vector<std::string>* each) {
  std::string held, all;
  for (const auto& piece : pieces) {
    auto r = UTF8ToCP949(held + piece);
    EXPECT_TRUE(r.ok()) << r.error().message();
    if (!r) break;
    each->push_back(r->converted);
    all += r->converted;
    held = r->rest;
  }
  EXPECT_EQ(held, "");
  return all;
}

TEST(UTF8ToCP949, CharacterSplitOverTwoPieces) {
  for (std::size_t cut = 1; cut < 3; ++cut) {  // 1+2 and 2+1
    std::vector<std::string> each;
    const std::string all = ConvertPieces({"a" + kGa.substr(0, cut), kGa.substr(cut) + "b"}, &each);
    EXPECT_EQ(each, (std::vector<std::string>{"a",
                                              "\xB0\xA1"
                                              "b"}))
        << cut;
    EXPECT_EQ(all,
              "a\xB0\xA1"
              "b");
  }
  std::vector<std::string> each;
  ConvertPieces({kTtae.substr(0, 1), kTtae.substr(1, 1), kTtae.substr(2)}, &each);
  EXPECT_EQ(each, (std::vector<std::string>{"", "", "\x8C\x63"}));
}

// Every pair of bytes that decodes to a character encodes back to the same pair, and the pairs
// cover exactly the 17,048 entries of the index.
TEST(CP949, EveryIndexEntryRoundTrips) {
  int entries = 0;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x41; trail <= 0xFE; ++trail) {
      const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
      const std::string utf8 = CP949ToUTF8(pair);
      if (utf8.substr(0, 3) == kFFFD) continue;
      ++entries;
      const auto back = UTF8ToCP949(utf8);
      ASSERT_TRUE(back.ok()) << std::hex << lead << " " << trail;
      ASSERT_EQ(back->converted, pair) << std::hex << lead << " " << trail;
      ASSERT_EQ(back->rest, "");
    }
  }
  EXPECT_EQ(entries, 17048);
}

// The reverse lookup knows no code point that the index lacks.
TEST(CP949, ReverseLookupOnlyKnowsIndexEntries) {
  for (char32_t cp = 0; cp <= 0x10000; ++cp) {
    const auto pointer = detail::PointerOf(cp);
    if (pointer) {
      ASSERT_EQ(detail::CodePointAt(*pointer), cp) << std::hex << static_cast<unsigned>(cp);
    }
  }
}

TEST(CP949ToUTF8, DecodesWithReplacement) {
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"plain\n", "plain\n"},
      {"\xB0\xA1", kGa},
      {"\x8C\x63", kTtae},
      {"\x81\x41", UTF8(0xAC02)},  // first pointer
      {"\xFD\xFE", UTF8(0x8A70)},  // last pointer
      {"\xFF", kFFFD},
      {"a\x80z", "a" + kFFFD + "z"},
      {"a\xB0", "a" + kFFFD},  // lead at the very end
      // A trail without a character: ASCII trails are read again, others go with the lead.
      {"\x81\x5B", kFFFD + "["},  // inside the trail range, no entry
      {"\xB0\x30", kFFFD + "0"},  // below the trail range
      {"\xB0\n", kFFFD + "\n"},
      {std::string("\xA2\xE8") + "a", kFFFD + "a"},  // non-ASCII trail without an entry
      {"\xC9\xA1", kFFFD},                           // user-defined area
      {"\xB0\x80", kFFFD},
      {std::string("\xB0\xFF") + "b", kFFFD + "b"},
      {"\xB0\xB0\xA1",
       UTF8(0xAC19) + kFFFD},  // a lead byte is taken as a trail when it follows one
  };
  for (const auto& c : cases) EXPECT_EQ(CP949ToUTF8(c.in), c.out) << c.in;
}

TEST(UTF8ToCP949, FailsOnTextWithoutCode) {
  struct Case {
    std::string in, bytes;
  };
  const std::vector<Case> cases = {
      {"a" + kEmoji, "[97 240 159 152 128]"},
      {kEmoji + kGa.substr(0, 1), "[240 159 152 128]"},  // the held-back rest is not part of it
      {"\xE4\xB8\x82", "[228 184 130]"},                 // U+4E02: a Hanja outside KS X 1001
      {kFFFD, "[239 191 189]"},
      {"\xC2\x80", "[194 128]"},  // a C1 control
      // Bytes that are not UTF-8 stop the same way, also when they stand at the end.
      {std::string("a\xFF") + "b", "[97 255 98]"},
      {"a\x80", "[97 128]"},
      {"\xC0\xAF", "[192 175]"},                        // overlong
      {"\xED\xA0\x80", "[237 160 128]"},                // surrogate
      {"x\xE0\x80", "[120 224 128]"},                   // not a correct start of a character
      {std::string("\xEA\xB0") + "a", "[234 176 97]"},  // cut in the middle
  };
  for (const auto& c : cases) {
    const auto r = UTF8ToCP949(c.in);
    ASSERT_FALSE(r.ok()) << c.bytes;
    EXPECT_EQ(r.error().kind(), ErrorKind::kFailed) << c.bytes;
    EXPECT_EQ(r.error().message(), "invalid character encoding(UTF-8 to CP949): " + c.bytes);
  }
}

}  // namespace
}  // namespace vrex::characterencoding
