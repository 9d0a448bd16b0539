/*
 * Checks what the converter prints and what it keeps when messages are cut at different bytes. The
 * table test feeds a case's messages in order to one converter, since held bytes carry over
 * between calls, and looks at the held tail last. The other tests cover the paths that skip
 * conversion and the two errors.
 */
#include "client/rpc/output/output_converter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vrex::rpc {
namespace {

// U+AC00 (3 bytes in UTF-8) is B0 A1 in code page 949; U+00B7 (2 bytes) is A1 A4.
constexpr std::string_view kGa = "\xEA\xB0\x80";
constexpr std::string_view kGaCP949 = "\xB0\xA1";
constexpr std::string_view kDot = "\xC2\xB7";
constexpr std::string_view kDotCP949 = "\xA1\xA4";

// `messages` and `printed` must be equally long: the loop indexes both with one counter.
struct SplitCase {
  const char* name;
  std::vector<std::string> messages;
  std::vector<std::string> printed;  // one text per message
  std::string held_at_end;
};

TEST(OutputConverterTest, CP949PrintsACutCharacterWholeWithTheMessageThatCompletesIt) {
  const std::string ga(kGa), dot(kDot);
  const std::vector<SplitCase> cases = {
      {"ascii", {"a", "b\n"}, {"a", "b\n"}, ""},
      {"three-byte cut after one",
       {"a" + ga.substr(0, 1), ga.substr(1) + "b"},
       {"a", std::string(kGaCP949) + "b"},
       ""},
      {"three-byte cut after two",
       {ga.substr(0, 2), ga.substr(2)},
       {"", std::string(kGaCP949)},
       ""},
      {"one byte per message",
       {ga.substr(0, 1), ga.substr(1, 1), ga.substr(2)},
       {"", "", std::string(kGaCP949)},
       ""},
      {"two-byte cut", {"x" + dot.substr(0, 1), dot.substr(1)}, {"x", std::string(kDotCP949)}, ""},
      {"empty message keeps what is held",
       {ga.substr(0, 1), "", ga.substr(1)},
       {"", "", std::string(kGaCP949)},
       ""},
      {"cut at the end stays held", {"ok" + ga.substr(0, 2)}, {"ok"}, ga.substr(0, 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new converter per case, so that bytes one case leaves held can't reach the next.
    OutputConverter converter("CP949", /*convert=*/true);
    for (size_t i = 0; i < c.messages.size(); ++i) {
      EXPECT_EQ(converter.Convert(c.messages[i]).value(), c.printed[i]) << "message " << i;
    }
    EXPECT_EQ(converter.held_back(), c.held_at_end);
  }
}

TEST(OutputConverterTest, UTF8AndConversionOffPrintEachMessageAsReceived) {
  const std::string ga(kGa);
  OutputConverter utf8("UTF-8", /*convert=*/true);
  // Even a lone lead byte is printed at once: EA with this message, B0 80 with the next.
  EXPECT_EQ(utf8.Convert("a" + ga.substr(0, 1)).value(), "a" + ga.substr(0, 1));
  EXPECT_EQ(utf8.Convert(ga.substr(1)).value(), ga.substr(1));
  // Off: the encoding is not looked at, whatever it is.
  for (const char* encoding : {"CP949", "latin1", ""}) {
    OutputConverter raw(encoding, /*convert=*/false);
    EXPECT_EQ(raw.Convert(ga.substr(0, 2)).value(), ga.substr(0, 2));
    EXPECT_EQ(raw.Convert(ga.substr(2) + "\n").value(), ga.substr(2) + "\n");
    EXPECT_EQ(raw.held_back(), "");
  }
}

TEST(OutputConverterTest, UnknownEncodingIsAnInternalError) {
  // The constructor accepts the name; the error comes from Convert, even for plain ASCII text.
  Result<std::string> converted = OutputConverter("EUC-KR", true).Convert("a");
  ASSERT_FALSE(converted.ok());
  EXPECT_EQ(converted.error().kind(), ErrorKind::kInternal);
  EXPECT_EQ(converted.error().message(), "invalid character encoding");
}

TEST(OutputConverterTest, CharacterMissingFromCP949IsAFailure) {
  // The four bytes after `a` are one complete character, U+1F600, so they fail instead of being
  // held. The error lists the whole input in decimal: `a` is 97, F0 is 240.
  Result<std::string> converted = OutputConverter("CP949", true).Convert("a\xF0\x9F\x98\x80");
  ASSERT_FALSE(converted.ok());
  EXPECT_EQ(converted.error().kind(), ErrorKind::kFailed);
  EXPECT_EQ(converted.error().message(),
            "invalid character encoding(UTF-8 to CP949): [97 240 159 152 128]");
}

}  // namespace
}  // namespace vrex::rpc
