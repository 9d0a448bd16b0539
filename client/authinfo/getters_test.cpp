/*
 * Checks the field getters and the limit texts on records built in memory, with no file involved.
 * A full record shows that each getter reads its own field, while a null pointer and a record
 * without fields must give the same empty results. The limit texts are compared exactly, first as
 * returned and then as printed.
 */
#include <gtest/gtest.h>

#include <iostream>

#include "client/authinfo/authinfo.h"

namespace vrex::authinfo {
namespace {

TEST(GettersTest, AbsentRecordOrFieldsGiveEmptyAndZero) {
  // The values follow the field order of AuthInfo. The limits 1 to 4 differ, so a getter that
  // reads a neighbouring field is caught.
  const AuthInfo full{"s:1", "PEM", "t", "CP949", 1, 2, 3, 4};
  const AuthInfo empty{};
  EXPECT_EQ(GetServerAddress(&full), "s:1");
  EXPECT_EQ(GetCertificate(&full), "PEM");
  EXPECT_EQ(GetToken(&full), "t");
  EXPECT_EQ(GetEncoding(&full), "CP949");
  EXPECT_EQ(GetMaxSizeOfUploadableFileChunk(&full), 1u);
  EXPECT_EQ(GetMaxNumberOfUploadableSourceFiles(&full), 2u);
  EXPECT_EQ(GetMaxTotalSizeOfUploadableSourceFiles(&full), 3u);
  EXPECT_EQ(GetMaxTotalSizeOfUploadableDatasetFiles(&full), 4u);
  // The cast gives both list elements one type; a bare nullptr would not deduce together with
  // &empty.
  for (const AuthInfo* info : {static_cast<const AuthInfo*>(nullptr), &empty}) {
    EXPECT_EQ(GetServerAddress(info), "");
    EXPECT_EQ(GetCertificate(info), "");
    EXPECT_EQ(GetToken(info), "");
    EXPECT_EQ(GetEncoding(info), "");
    EXPECT_EQ(GetMaxSizeOfUploadableFileChunk(info), 0u);
    EXPECT_EQ(GetMaxNumberOfUploadableSourceFiles(info), 0u);
    EXPECT_EQ(GetMaxTotalSizeOfUploadableSourceFiles(info), 0u);
    EXPECT_EQ(GetMaxTotalSizeOfUploadableDatasetFiles(info), 0u);
  }
}

TEST(LimitsTest, Texts) {
  const AuthInfo info{"s:1", "PEM", "t", "UTF-8", 65536, 1000, 1073741824, 1536};
  // 1073741824 is 1024 * 1024 * 1024, hence 1.0 GiB; the dataset limit 1536 is 1.5 * 1024, hence
  // 1.5 KiB.
  EXPECT_EQ(RunLimitsText(&info),
            "maximum number of files: 1000\nmaximum total size of files: 1.0 GiB\n");
  EXPECT_EQ(RunLimitsText(nullptr),
            "maximum number of files: 0\nmaximum total size of files: 0 B\n");
  EXPECT_EQ(DatasetPushLimitsText(&info), "maximum total size of files: 1.5 KiB\n");
  EXPECT_EQ(DatasetPushLimitsText(nullptr), "maximum total size of files: 0 B\n");
}

TEST(LimitsTest, PrintedOnStandardOutput) {
  const AuthInfo info{"s:1", "PEM", "t", "UTF-8", 65536, 1000, 1073741824, 1536};
  ::testing::internal::CaptureStdout();
  PrintRunLimits(std::cout, &info);
  PrintDatasetPushLimits(std::cout, nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "maximum number of files: 1000\nmaximum total size of files: 1.0 GiB\n"
            "maximum total size of files: 0 B\n");
}

}  // namespace
}  // namespace vrex::authinfo
