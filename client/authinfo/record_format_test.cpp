/*
 * Pins the exact text of stored records and the rules for reading them back. The encoding cases
 * compare whole strings, because the file format is a contract between runs of the client. The
 * decoding cases are split into accepted records, each with the record expected, and refused ones,
 * where only the failure counts. The login check is tested last, by taking away one required field
 * at a time.
 */
#include "client/authinfo/record_format.h"

#include <gtest/gtest.h>

namespace vrex::authinfo {
namespace {

// A cleared record has empty strings and zeros, not nulls, and keeps an encoding.
constexpr std::string_view kCleared =
    R"({"serverAddress":"","certificate":"","token":"","encoding":"UTF-8","sizeOfUploadableFileChunk":0,)"
    R"("maxNumberOfUploadableSourceFiles":0,"maxTotalSizeOfUploadableSourceFiles":0,)"
    R"("maxTotalSizeOfUploadableDatasetFiles":0})";

// The last limit is 2^64 - 1, the largest value the field can hold, so a detour through a signed
// or floating-point type would be noticed.
AuthInfo Full() {
  return AuthInfo{"front.example:10001",
                  "-----BEGIN CERTIFICATE-----\nAB\n",
                  "a.b.c",
                  "CP949",
                  65536,
                  1000,
                  1073741824,
                  18446744073709551615ULL};
}

TEST(EncodeAuthInfoTest, Texts) {
  const struct {
    AuthInfo info;
    std::string text;
  } cases[] = {
      {AuthInfo{"", "", "", "UTF-8", 0, 0, 0, 0}, std::string(kCleared)},
      {Full(),
       R"({"serverAddress":"front.example:10001","certificate":"LS0tLS1CRUdJTiBDRVJUSUZJQ0FURS0tLS0tCkFCCg==",)"
       R"("token":"a.b.c","encoding":"CP949","sizeOfUploadableFileChunk":65536,)"
       R"("maxNumberOfUploadableSourceFiles":1000,"maxTotalSizeOfUploadableSourceFiles":1073741824,)"
       R"("maxTotalSizeOfUploadableDatasetFiles":18446744073709551615})"},
      // Escapes: HTML-significant characters, quotes, controls, line separators, bad UTF-8.
      {AuthInfo{"<a&b>", std::string("\xff\x00", 2), "q\"\\/\n\r\t\x01\x1f",
                "\xe2\x80\xa8\xed\x95\x9c\xc3", 1, 2, 3, 4},
       R"({"serverAddress":"\u003ca\u0026b\u003e","certificate":"/wA=",)"
       R"("token":"q\"\\/\n\r\t\u0001\u001f","encoding":"\u2028)"
       "\xed\x95\x9c"
       R"(\ufffd","sizeOfUploadableFileChunk":1,"maxNumberOfUploadableSourceFiles":2,)"
       R"("maxTotalSizeOfUploadableSourceFiles":3,"maxTotalSizeOfUploadableDatasetFiles":4})"},
      {AuthInfo{},
       R"({"serverAddress":null,"certificate":null,"token":null,"encoding":null,)"
       R"("sizeOfUploadableFileChunk":null,"maxNumberOfUploadableSourceFiles":null,)"
       R"("maxTotalSizeOfUploadableSourceFiles":null,"maxTotalSizeOfUploadableDatasetFiles":null})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeAuthInfo(c.info), c.text);
    // Whatever is written reads back.
    auto back = DecodeAuthInfo(c.text);
    // Only success is asked for: the record with the bad byte reads back with U+FFFD in its place
    // and so differs from its source.
    ASSERT_TRUE(back.ok()) << c.text;
  }
  // This record is valid UTF-8 throughout, so it must come back equal in every field.
  auto back = DecodeAuthInfo(EncodeAuthInfo(Full()));
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back, Full());
}

TEST(DecodeAuthInfoTest, AcceptedRecords) {
  const std::string full = EncodeAuthInfo(Full());
  // The closing brace is left off so that each case can add members. "UEVN" is base64 for "PEM".
  const std::string head =
      R"({"serverAddress":"s:1","certificate":"UEVN","token":"t","encoding":"UTF-8")";
  // The empty braces make the limits absent, which is not equal to a limit of 0.
  const AuthInfo no_limits{"s:1", "PEM", "t", "UTF-8", {}, {}, {}, {}};
  const struct {
    std::string text;
    AuthInfo want;
  } cases[] = {
      {full, Full()},
      {full + "\n", Full()},
      {"  \n" + full + "\n\n", Full()},
      // Only the first value counts.
      {full + "garbage", Full()},
      {full + "\n{\"serverAddress\":", Full()},
      {full + EncodeAuthInfo(AuthInfo{"other:1", "x", "y", "z", 1, 1, 1, 1}), Full()},
      // Limits may be null or missing; they then read as absent.
      {head +
           R"(,"sizeOfUploadableFileChunk":null,"maxNumberOfUploadableSourceFiles":null,)"
           R"("maxTotalSizeOfUploadableSourceFiles":null,"maxTotalSizeOfUploadableDatasetFiles":null})",
       no_limits},
      {head + "}", no_limits},
      // Keys in any letter case and order; a later duplicate wins; null clears.
      {R"({"ENCODING":"UTF-8","Token":"t","CERTIFICATE":"UEVN","serveraddress":"s:1"})", no_limits},
      {head + R"(,"token":"second"})", AuthInfo{"s:1", "PEM", "second", "UTF-8", {}, {}, {}, {}}},
      {head + R"(,"token":null})", AuthInfo{"s:1", "PEM", {}, "UTF-8", {}, {}, {}, {}}},
      {"null", AuthInfo{}},
      {"{}", AuthInfo{}},
  };
  for (const auto& c : cases) {
    auto info = DecodeAuthInfo(c.text);
    // Stops the test here on failure, since the next line dereferences the result.
    ASSERT_TRUE(info.ok()) << c.text;
    EXPECT_EQ(*info, c.want) << c.text;
  }
}

TEST(DecodeAuthInfoTest, RefusedRecords) {
  const std::string head =
      R"({"serverAddress":"s:1","certificate":"UEVN","token":"t","encoding":"UTF-8")";
  // Most cases have a single defect, so a failure points at one rule. Among the numbers,
  // 18446744073709551616 is 2^64, just one too large. The two "extra" cases show that an unknown
  // key is refused even when its value is null.
  const std::string cases[] = {
      "",
      "   ",
      "nul",
      "[]",
      R"("text")",
      "42",
      head,                     // cut short
      head + R"(,"extra":1})",  // one key too many
      head + R"(,"extra":null})",
      R"({"serverAddress":"s:1","token":5})",  // wrong types
      R"({"serverAddress":true})",
      R"({"serverAddress":{"host":"s"}})",
      R"({"encoding":["UTF-8"]})",
      R"({"certificate":"not base64!"})",
      R"({"certificate":"UEV"})",  // unpadded
      R"({"certificate":42})",
      R"({"sizeOfUploadableFileChunk":-1})",
      R"({"sizeOfUploadableFileChunk":1.5})",
      R"({"sizeOfUploadableFileChunk":1e3})",
      R"({"sizeOfUploadableFileChunk":"5"})",
      R"({"sizeOfUploadableFileChunk":18446744073709551616})",
      R"({"maxNumberOfUploadableSourceFiles":true})",
      "{\"token\":\"\xff\"}",  // not UTF-8
  };
  for (const std::string& text : cases) EXPECT_FALSE(DecodeAuthInfo(text).ok()) << text;
}

TEST(IsLoggedInTest, NeedsFourNonEmptyFields) {
  EXPECT_TRUE(IsLoggedIn(Full()));
  // Absent limits don't prevent a login.
  EXPECT_TRUE(IsLoggedIn(AuthInfo{"s", "c", "t", "e", {}, {}, {}, {}}));
  // Decoding and the login check are separate: the cleared record is well formed, yet not logged
  // in.
  auto cleared = DecodeAuthInfo(kCleared);
  ASSERT_TRUE(cleared.ok());
  EXPECT_FALSE(IsLoggedIn(*cleared));
  // Each round starts from fresh full records and spoils one field, first as empty and then as
  // absent, so every required field is proved necessary by itself.
  for (auto field :
       {&AuthInfo::ServerAddress, &AuthInfo::Certificate, &AuthInfo::Token, &AuthInfo::Encoding}) {
    AuthInfo empty = Full();
    empty.*field = "";
    EXPECT_FALSE(IsLoggedIn(empty));
    AuthInfo absent = Full();
    (absent.*field).reset();
    EXPECT_FALSE(IsLoggedIn(absent));
  }
}

}  // namespace
}  // namespace vrex::authinfo
