/*
 * Builds tokens from JSON payloads and checks what GetUserIDAndLevel makes of them. Token supplies
 * a fixed first and last part, which the function under test doesn't decode, so the payload
 * decides the result. TokenWithMiddleRemainder varies the length to reach each padding case.
 */
#include "client/util/identity.h"

#include <gtest/gtest.h>

#include "client/util/base64.h"

namespace vrex::util {
namespace {

// A token in the usual unpadded form: header, payload and signature parts.
std::string Token(const std::string& payload) {
  std::string middle = Base64Encode(payload, Base64Alphabet::kUrlSafe);
  while (!middle.empty() && middle.back() == '=') middle.pop_back();
  return "eyJhbGciOiJIUzI1NiJ9." + middle + ".c2lnbmF0dXJl";
}

// A valid payload whose unpadded middle part has `remainder` characters beyond a multiple of 4.
std::string TokenWithMiddleRemainder(size_t remainder) {
  // Each added filler character lengthens the payload by one byte, and the unpadded length modulo
  // 4 cycles through 0, 2 and 3, so a match comes within three tries. A remainder of 1 can't occur
  // in base64 and would loop forever.
  for (std::string filler;; filler.push_back('f')) {
    std::string token = Token(R"({"aud":"u-1","eid":"alice","lvl":3,"x":")" + filler + R"("})");
    // The distance between the two dots, less one, is the length of the middle part.
    size_t middle = token.find('.', token.find('.') + 1) - token.find('.') - 1;
    if (middle % 4 == remainder) return token;
  }
}

TEST(GetUserIDAndLevelTest, ReadsTheClaims) {
  // The time claims may be written as 1.7e9, unlike lvl, which has to be a plain integer. The
  // unknown "extra" member is skipped even though it is nested.
  auto id = GetUserIDAndLevel(
      Token(R"({"iss":"front","sub":"s","aud":"u-1","exp":1.7e9,"nbf":0,"iat":1700000000,)"
            R"("lvl":4,"eid":"alice","grp":["a","b"],"extra":{"nested":[1,2]}})"));
  ASSERT_TRUE(id.ok()) << id.error().message();
  EXPECT_EQ(id->user_id, "u-1");
  EXPECT_EQ(id->account_name, "alice");
  EXPECT_EQ(id->level, 4);
}

TEST(GetUserIDAndLevelTest, PadsTheMiddlePart) {
  for (size_t remainder : {0u, 2u, 3u}) {
    std::string token = TokenWithMiddleRemainder(remainder);
    auto id = GetUserIDAndLevel(token);
    ASSERT_TRUE(id.ok()) << token;
    EXPECT_EQ(id->account_name, "alice");
    EXPECT_EQ(id->level, 3);
  }
  // Already padded parts are read too.
  std::string padded = Base64Encode(R"({"aud":"u","eid":"ee"})", Base64Alphabet::kUrlSafe);
  // Guards the test itself: the 22 payload bytes are one more than a multiple of 3, so the
  // encoding ends in "==".
  ASSERT_EQ(padded.back(), '=');
  EXPECT_TRUE(GetUserIDAndLevel("h." + padded + ".s").ok());
}

TEST(GetUserIDAndLevelTest, MissingLevelIsZeroAndOtherCasesAreAccepted) {
  auto id = GetUserIDAndLevel(Token(R"({"aud":"u","eid":"e"})"));
  ASSERT_TRUE(id.ok());
  EXPECT_EQ(id->level, 0);

  // A null grp or iss is accepted like a missing one, and 255 is the highest level that fits.
  id = GetUserIDAndLevel(Token(R"({"AUD":"u","Eid":"e","LVL":255,"grp":null,"iss":null})"));
  ASSERT_TRUE(id.ok());
  EXPECT_EQ(id->user_id, "u");
  EXPECT_EQ(id->level, 255);
}

TEST(GetUserIDAndLevelTest, Failures) {
  const std::string good = R"({"aud":"u","eid":"e","lvl":1})";
  const std::string middle = Token(good).substr(Token(good).find('.'));  // ".payload.sig"
  const std::string cases[] = {
      "",
      "onlyonepart",
      "h" + middle.substr(0, middle.rfind('.')),  // two parts
      Token(good) + ".extra",                     // four parts
      "h.!!!!.s",                                 // not base64
      "h.a.s",                                    // 4n+1 characters can't be padded
      "h.+/+/.s",                                 // standard alphabet
      Token("not json"),
      Token(good + " trailing"),
      Token(R"(["aud","eid"])"),
      Token("null"),
      Token(R"({"aud":"u","eid":"e","lvl":300})"),
      Token(R"({"aud":"u","eid":"e","lvl":-1})"),
      Token(R"({"aud":"u","eid":"e","lvl":1.5})"),
      Token(R"({"aud":"u","eid":"e","lvl":"1"})"),
      Token(R"({"aud":["u"],"eid":"e"})"),
      Token(R"({"aud":"u","eid":"e","exp":"soon"})"),
      Token(R"({"aud":"u","eid":"e","grp":"g"})"),
      Token(R"({"aud":"u","eid":"e","grp":[1]})"),
      Token(R"({"aud":"u","eid":"e","iss":7})"),
      Token(R"({"aud":"","eid":"e"})"),
      Token(R"({"aud":"u"})"),
  };
  for (const std::string& token : cases) {
    auto id = GetUserIDAndLevel(token);
    ASSERT_FALSE(id.ok()) << token;
    EXPECT_EQ(id.error().message(), "Invalid token. Please login again");
  }
  // A default UserIdentity has level 255, whereas a valid token without lvl gives 0.
  UserIdentity none;
  EXPECT_EQ(none.user_id, "");
  EXPECT_EQ(none.account_name, "");
  EXPECT_EQ(none.level, 255);
}

}  // namespace
}  // namespace vrex::util
