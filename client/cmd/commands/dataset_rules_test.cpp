// Dataset names and tags: every rule with the exact lines, in the order the rules are tested.
#include "client/cmd/commands/dataset_rules.h"

#include <gtest/gtest.h>

#include <array>

namespace vrex::cmd::commands {
namespace {

// Spelled out in full instead of sharing the constant of the code under test, so a changed message
// shows up as a failure.
const std::string kNameCharacters =
    "valid characters in a dataset name are\n"
    "A B C D E F G H I J K L M N O P Q R S T U V W X Y Z\n"
    "a b c d e f g h i j k l m n o p q r s t u v w x y z\n"
    "0 1 2 3 4 5 6 7 8 9 _ -";
const std::string kTagCharacters =
    "valid characters in a tag are\n"
    "A B C D E F G H I J K L M N O P Q R S T U V W X Y Z\n"
    "a b c d e f g h i j k l m n o p q r s t u v w x y z\n"
    "0 1 2 3 4 5 6 7 8 9 _ -";

// `info` and `fatal` count only when `accepted` is false.
struct Case {
  std::string text;
  bool accepted = false;
  std::string info;
  std::string fatal;
};

void Expect(const std::optional<Refusal>& refusal, const Case& c) {
  SCOPED_TRACE(c.text);
  if (c.accepted) {
    // The streamed text is evaluated only if the expectation fails, which is when the refusal has
    // a value to read.
    EXPECT_FALSE(refusal.has_value()) << refusal->fatal;
    return;
  }
  // Leaves this helper only, so the remaining cases still run.
  ASSERT_TRUE(refusal.has_value());
  EXPECT_EQ(refusal->info, c.info);
  EXPECT_EQ(refusal->fatal, c.fatal);
}

// Covers both sides of the length limit, 20 and 21 bytes, and upper-case spellings of reserved
// words. The case with non-ASCII bytes shows that they are refused as characters, since its three
// bytes are well within the length.
TEST(DatasetRulesTest, Names) {
  const Case cases[] = {
      {"mnist", true, "", ""},
      {"my_data-2", true, "", ""},
      {std::string(20, 'a'), true, "", ""},
      {"Data", false, "", "cannot use keyword as a dataset name: Data"},
      {"SIGNUP", false, "", "cannot use keyword as a dataset name: SIGNUP"},
      {"vrex", false, "", "cannot use keyword as a dataset name: vrex"},
      {std::string(21, 'a'), false, "", "too long dataset name: " + std::string(21, 'a')},
      // Length comes before the characters.
      {std::string(21, '#'), false, "", "too long dataset name: " + std::string(21, '#')},
      {"my data", false, "invalid dataset name: my data", kNameCharacters},
      {"a.b", false, "invalid dataset name: a.b", kNameCharacters},
      {"\xea\xb0\x80", false, "invalid dataset name: \xea\xb0\x80", kNameCharacters},
      {"", false, "invalid dataset name: ", kNameCharacters},
  };
  for (const Case& c : cases) Expect(DatasetNameRefusal(c.text), c);
}

// Six tags and a tag of 50 bytes are the largest accepted; seven and 51 are refused. Several
// refused texts start with a good tag, which shows that later pieces are tested too and that the
// message names the offending piece, not the whole text.
TEST(DatasetRulesTest, Tags) {
  const std::string tag51(51, 't');
  const Case cases[] = {
      {"", true, "", ""},
      {"#mnist#images", true, "", ""},
      {"#a#b#c#d#e#f", true, "", ""},
      {"#" + std::string(50, 't'), true, "", ""},
      {"a#", false, "", "tag should start with #"},
      {"mnist", false, "", "tag should start with #"},
      {"#a#", false, "", "empty tag at the end: #a#"},
      {"#", false, "", "empty tag at the end: #"},
      {"#a#b#c#d#e#f#g", false, "", "too many number of tags: #a#b#c#d#e#f#g"},
      {"#ok#" + tag51, false, "", "too long tag. maximum length of a tag is 50"},
      {"#ok#None", false, "", "cannot use keyword as a tag: None"},
      {"#a##b", false, "invalid tag: ", kTagCharacters},
      {"#a#b c", false, "invalid tag: b c", kTagCharacters},
  };
  for (const Case& c : cases) Expect(DatasetTagRefusal(c.text), c);
}

// The pause is a counter here, so the test does not wait. The count stays 0 for an empty span and
// becomes 1, not 2, for two lines: the pause comes once after the whole text.
TEST(DatasetRulesTest, NfsHelpPausesOnlyWhenThereAreLines) {
  int pauses = 0;
  ShowNFSDatasetHelpMessage({}, [&] { ++pauses; });
  EXPECT_EQ(pauses, 0);
  const std::array<std::string_view, 2> lines = {"mount first", "then push"};
  ShowNFSDatasetHelpMessage(lines, [&] { ++pauses; });
  EXPECT_EQ(pauses, 1);
}

}  // namespace
}  // namespace vrex::cmd::commands
