// Option kinds and sets: membership, ordering, range and choice checks, count levels, and the
// value field the command-line parser writes through.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "protocol/flags.h"
#include "protocol/sets.h"

namespace vrex::protocol {
namespace {

TEST(SetsTest, SortedSlicesAreInAscendingOrder) {
  EXPECT_EQ(NewSetUint8({2, 0, 1}).GetAllAsSortedSlice(), (std::vector<uint8_t>{0, 1, 2}));
  // The three values lie in different words of the bit array (0, 2 and 3), so this also covers the
  // order across words and the very last bit.
  EXPECT_EQ(NewSetUint8({255, 7, 128}).GetAllAsSortedSlice(), (std::vector<uint8_t>{7, 128, 255}));
  EXPECT_EQ(NewSetString({"V100", "", "P40"}).GetAllAsSortedSlice(),
            (std::vector<std::string>{"", "P40", "V100"}));
  // Byte-wise: upper case before lower case, and bytes above 0x7f after every ASCII letter.
  EXPECT_EQ(NewSetString({"\xc3\xa9", "b", "a", "B"}).GetAllAsSortedSlice(),
            (std::vector<std::string>{"B", "a", "b", "\xc3\xa9"}));
  EXPECT_TRUE(NewSetUint8({}).GetAllAsSortedSlice().empty());
  EXPECT_TRUE(SetString().GetAllAsSortedSlice().empty());
}

TEST(SetsTest, MembershipIsExact) {
  SetUint8 levels = NewSetUint8({0, 1, 2});
  EXPECT_TRUE(levels.Contains(0));
  EXPECT_TRUE(levels.Contains(2));
  EXPECT_FALSE(levels.Contains(3));
  // 255 is the largest value the parameter can carry and maps to the last bit of the last word, so
  // no argument reaches past the array.
  EXPECT_FALSE(levels.Contains(255));
  SetString choices = NewSetString({"", "P40"});
  EXPECT_TRUE(choices.Contains(""));
  EXPECT_TRUE(choices.Contains("P40"));
  EXPECT_FALSE(choices.Contains("p40"));
  // Nothing is trimmed: a trailing space makes a different text.
  EXPECT_FALSE(choices.Contains("P40 "));
}

// A repeated value stops nothing here: the set remembers it for the catalog's check
// (integrity_test.cpp), which reports it.
TEST(SetsTest, ARepeatedValueIsRemembered) {
  const SetUint8 levels = NewSetUint8({0, 1, 1});
  EXPECT_TRUE(levels.HasRepeatedValue());
  EXPECT_EQ(levels.GetAllAsSortedSlice(), (std::vector<uint8_t>{0, 1}));
  EXPECT_TRUE(NewSetString({"", "P40", ""}).HasRepeatedValue());
  EXPECT_FALSE(NewSetUint8({0, 1, 2}).HasRepeatedValue());
  EXPECT_FALSE(NewSetString({"", "P40"}).HasRepeatedValue());
  EXPECT_FALSE(SetUint8().HasRepeatedValue());
}

TEST(FlagsTest, Int32RangeBoundsAreInclusiveAndSigned) {
  // The last three arguments are default, minimum and maximum: -1, -1 and 8.
  FlagInt32Range gpus("gpus", "g", "", NewSetUint8({0}), -1, -1, 8);
  for (int32_t v : {-1, 0, 8}) EXPECT_TRUE(gpus.CheckWithValue(v)) << v;
  for (int32_t v : {-2, 9, std::numeric_limits<int32_t>::min()}) {
    EXPECT_FALSE(gpus.CheckWithValue(v)) << v;
  }
  // SetValue stores 9 without complaint; the bounds matter only once Check() is called.
  gpus.SetValue(9);
  EXPECT_FALSE(gpus.Check());
  gpus.SetValue(-1);
  EXPECT_TRUE(gpus.Check());
}

TEST(FlagsTest, Uint32RangeDoesNotTakeTheLargestValueAsMinusOne) {
  FlagUint32Range gpus("gpus", "g", "", NewSetUint8({0}), 1, 0, 8);
  EXPECT_TRUE(gpus.CheckWithValue(0));
  EXPECT_TRUE(gpus.CheckWithValue(8));
  EXPECT_FALSE(gpus.CheckWithValue(9));
  // A signed reading would turn this value into -1; as unsigned it is above the maximum 8.
  EXPECT_FALSE(gpus.CheckWithValue(std::numeric_limits<uint32_t>::max()));
  *gpus.GetValuePtr() = std::numeric_limits<uint32_t>::max();
  // Writing through the pointer bypasses the bounds in the same way as SetValue, so Check() has to
  // find the bad value afterwards.
  EXPECT_FALSE(gpus.Check());
}

TEST(FlagsTest, ChoiceIsExactAndCaseSensitive) {
  FlagStringChoice model("gpu-model", "", "", NewSetUint8({0}), "",
                         NewSetString({"", "P40", "V100"}));
  // Check() reads the current value, not the default. Here both are empty, as a new std::string
  // is.
  EXPECT_TRUE(model.Check());  // the empty default is a member
  EXPECT_TRUE(model.CheckWithValue("V100"));
  EXPECT_FALSE(model.CheckWithValue("v100"));
  EXPECT_FALSE(model.CheckWithValue("K80"));
  model.SetValue("p40");
  EXPECT_FALSE(model.Check());
}

TEST(FlagsTest, CountWithoutAnEntryIsAllowedToNoLevel) {
  // The option itself is open to levels 0 to 2, yet CountAllowed consults the count table alone.
  FlagCount verbose("verbose", "v", "", NewSetUint8({0, 1, 2}), 0,
                    {{1, NewSetUint8({0, 1, 2})}, {3, NewSetUint8({0})}});
  EXPECT_TRUE(verbose.CountAllowed(1, 2));
  EXPECT_FALSE(verbose.CountAllowed(1, 3));
  EXPECT_TRUE(verbose.CountAllowed(3, 0));
  EXPECT_FALSE(verbose.CountAllowed(3, 1));
  // Count 2 lies between two entries and count 4 above the highest; neither falls back to a lower
  // entry, not even for level 0.
  for (uint8_t level = 0; level < 5; ++level) {
    EXPECT_FALSE(verbose.CountAllowed(2, level)) << int(level);
    EXPECT_FALSE(verbose.CountAllowed(4, level)) << int(level);
  }
  EXPECT_EQ(verbose.GetCountRequiredLevels().size(), 2u);
}

// The value starts empty (the parser stores the default on registration) and is written
// through the pointer the parser is bound to; the default never changes.
TEST(FlagsTest, ValueStartsEmptyAndIsWrittenThroughItsPointer) {
  FlagString entry("entry", "e", "main python file to execute", NewSetUint8({0}), "main.py");
  // The constructor keeps "main.py" as the default only, so the value is still empty until someone
  // copies it over.
  EXPECT_EQ(entry.GetValue(), "");
  *entry.GetValuePtr() = entry.GetDefaultValue();
  EXPECT_EQ(entry.GetValue(), "main.py");
  entry.SetValue("train.py");
  EXPECT_EQ(entry.GetValue(), "train.py");
  EXPECT_EQ(entry.GetDefaultValue(), "main.py");

  // The trailing `{}` is an empty default list. Appending through the pointer changes the value
  // and leaves that list alone.
  FlagStringMultiple dataset("dataset", "d", "", NewSetUint8({0}), {});
  dataset.GetValuePtr()->push_back("mnist");
  EXPECT_EQ(dataset.GetValue(), (std::vector<std::string>{"mnist"}));
  EXPECT_TRUE(dataset.GetDefaultValue().empty());

  FlagCount verbose("verbose", "v", "", NewSetUint8({0}), 0, {});
  // Increments the stored number and not the pointer; two increments stand for -vv and give 2.
  ++*verbose.GetValuePtr();
  ++*verbose.GetValuePtr();
  EXPECT_EQ(verbose.GetValue(), 2);

  // Default 2, bounds 1 to 56. The value starts at 0, below the minimum, so Check() fails although
  // the default would pass.
  FlagUint32Range cpus("cpus", "c", "", NewSetUint8({0}), 2, 1, 56);
  EXPECT_EQ(cpus.GetValue(), 0u);
  EXPECT_FALSE(cpus.Check());  // an unregistered option holds its type's zero value
}

TEST(FlagsTest, KindsAreToldApart) {
  FlagInt32 plain("tail", "t", "", NewSetUint8({0}), 0);
  FlagInt32Range ranged("gpus", "g", "", NewSetUint8({0}), 0, 0, 8);
  // Base references make the checks below go through the virtual GetKind() and the runtime type,
  // as code that holds options of mixed kinds has to.
  const Flag& a = plain;
  const Flag& b = ranged;
  EXPECT_EQ(a.GetKind(), FlagKind::kInt32);
  EXPECT_EQ(b.GetKind(), FlagKind::kInt32Range);
  EXPECT_NE(dynamic_cast<const FlagInt32*>(&a), nullptr);
  // Both classes store an int32_t and share the base ValueFlag<int32_t>, but neither derives from
  // the other, so the cast yields null.
  EXPECT_EQ(dynamic_cast<const FlagInt32*>(&b), nullptr);
  EXPECT_NE(dynamic_cast<const FlagInt32Range*>(&b), nullptr);
  EXPECT_TRUE(b.AllowsLevel(0));
  // The level set is {0}, so level 1 is refused.
  EXPECT_FALSE(b.AllowsLevel(1));
}

}  // namespace
}  // namespace vrex::protocol
