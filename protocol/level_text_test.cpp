#include "protocol/level_text.h"

#include <gtest/gtest.h>

namespace vrex::protocol {
namespace {

TEST(LevelTextTest, SingleLevelsRangesAndGaps) {
  EXPECT_EQ(LevelsText(NewSetUint8({0})), "level 0");
  EXPECT_EQ(LevelsText(NewSetUint8({3, 0, 2, 1})), "levels 0-3");
  EXPECT_EQ(LevelsText(NewSetUint8({0, 1})), "levels 0-1");
  EXPECT_EQ(LevelsText(NewSetUint8({0, 2, 3, 4, 7, 9, 10})), "levels 0, 2-4, 7, 9-10");
  EXPECT_EQ(LevelsText(NewSetUint8({254, 255})), "levels 254-255");
  EXPECT_EQ(LevelsText(SetUint8()), "no level");
}

}  // namespace
}  // namespace vrex::protocol
