/*
 * Tests how option values become request flags, first through AddFlags with a small catalog, then
 * through the helpers directly, and last with the verbose counts of the real catalog. A test sets
 * values in a catalog, builds a request and compares the flags as protobuf debug text, or the
 * failure as one string with its kind and message. The small catalog belongs to the fixture
 * object, while the real one is shared by the process and has to be put back after use.
 */
#include "client/cmdhelper/request_flags.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>

#include "client/cmdhelper/test_support.h"

namespace vrex::cmdhelper {
namespace {

using fixture::ResetToDefaults;
using protocol::Catalog;
using ::protocol::ExecuteRequest;
using protocol::NewSetString;
using protocol::NewSetUint8;

// The set 0 to k, both ends included: UpTo(2) holds 0, 1 and 2.
protocol::SetUint8 UpTo(uint8_t k) {
  std::vector<uint8_t> levels;
  for (uint8_t l = 0; l <= k; ++l) levels.push_back(l);
  return NewSetUint8(levels);
}

// One command "cmd" with an option of every kind, all offered to levels 0-4 except "priv".
Catalog FixtureCatalog() {
  // The defaults are picked so that an unusual change can be seen: "uint" starts at 1 so that 0 is
  // a change, and "text" and "list" start filled so that emptying them is one.
  Catalog catalog;
  protocol::ArgumentsAndFlags entry;
  entry.RequiredLevels = UpTo(4);
  // The key is copied before the flag is moved into the map; the argument order of emplace would
  // otherwise decide whether the name can still be read.
  auto add = [&](std::unique_ptr<protocol::Flag> flag) {
    std::string key = flag->GetLongFlag();
    entry.Flags.emplace(key, std::move(flag));
  };
  add(std::make_unique<protocol::FlagBool>("bool", "b", "", UpTo(4), false));
  add(std::make_unique<protocol::FlagInt32>("int", "", "", UpTo(4), 5));
  add(std::make_unique<protocol::FlagInt32Range>("int-range", "", "", UpTo(4), 0, -1, 8));
  add(std::make_unique<protocol::FlagUint32>("uint", "", "", UpTo(4), 1));
  add(std::make_unique<protocol::FlagUint32Range>("uint-range", "", "", UpTo(4), 2, 1, 56));
  add(std::make_unique<protocol::FlagString>("text", "", "", UpTo(4), "main.py"));
  add(std::make_unique<protocol::FlagStringChoice>("choice", "", "", UpTo(4), "",
                                                   NewSetString({"", "P40", "V100"})));
  add(std::make_unique<protocol::FlagStringMultiple>("list", "", "", UpTo(4),
                                                     std::vector<std::string>{"a", "b"}));
  // Count 1 is open to levels 0-2 and count 3 to level 0. Count 2 has no entry, so no level may
  // use it.
  add(std::make_unique<protocol::FlagCount>(
      "count", "v", "", UpTo(4), 0, protocol::FlagCount::CountLevels{{1, UpTo(2)}, {3, UpTo(0)}}));
  // Out of its range at every value, but offered to level 0 only.
  add(std::make_unique<protocol::FlagUint32Range>("priv", "", "", UpTo(0), 0, 1, 2));
  catalog.emplace("cmd", std::move(entry));
  return catalog;
}

// Returns the catalog's own option, so SetValue through the reference changes what AddFlags reads
// next. K must match the class the option was created with.
template <typename K>
K& Option(Catalog& catalog, const char* name) {
  K* flag = protocol::FindFlagAs<K>(catalog.at("cmd"), name);
  EXPECT_NE(flag, nullptr) << name;
  return *flag;
}

// Puts the kind in front of the message, so a comparison also tells a refusal to the user from an
// internal error.
std::string Failure(const Error& error) {
  const char* kind = error.kind() == ErrorKind::kFailed     ? "failed"
                     : error.kind() == ErrorKind::kInternal ? "internal"
                                                            : "other";
  return std::string("error ") + kind + ": " + error.message();
}

// Keeps the order of the request, so comparing the lists checks the order of the flags too.
std::vector<std::string> FlagTexts(const ExecuteRequest& request) {
  std::vector<std::string> texts;
  for (const auto& flag : request.flags()) texts.push_back(flag.ShortDebugString());
  return texts;
}

// The flags of "cmd", or "error <kind>: <message>" when AddFlags fails.
std::vector<std::string> BuildFlags(const Catalog& catalog, uint8_t level,
                                    std::string_view encoding = "UTF-8") {
  ExecuteRequest request;
  request.set_command("cmd");
  if (Status added = AddFlags(catalog, request, level, encoding); !added) {
    // A failure becomes a list of one text, so callers compare both outcomes in the same way.
    // Flags added before the failure are left out.
    return {Failure(added.error())};
  }
  return FlagTexts(request);
}

class AddFlagsTest : public ::testing::Test {
 protected:
  // Each test gets a catalog of its own, so values set in one can't reach another.
  AddFlagsTest() : catalog_(FixtureCatalog()) { ResetToDefaults(catalog_); }
  Catalog catalog_;
};

TEST_F(AddFlagsTest, DefaultsSendNothing) {
  // Level 4 is outside the set of "priv", so that option is skipped and the remaining defaults add
  // nothing.
  EXPECT_TRUE(BuildFlags(catalog_, 4).empty());
  // "priv" (level 0 only) is validated when offered: its default lies outside its range.
  EXPECT_EQ(BuildFlags(catalog_, 0),
            std::vector<std::string>{"error failed: invalid value for --priv option"});
}

TEST_F(AddFlagsTest, ChangedValueBecomesItsTypedFlag) {
  // `change` alters one option, and `flag` is the only text expected afterwards, so a row also
  // shows that the untouched options stay silent.
  struct Case {
    const char* name;
    std::function<void(Catalog&)> change;
    const char* flag;
  } cases[] = {
      {"bool", [](Catalog& c) { Option<protocol::FlagBool>(c, "bool").SetValue(true); },
       R"(varBool { name: "bool" })"},
      {"int32", [](Catalog& c) { Option<protocol::FlagInt32>(c, "int").SetValue(-7); },
       R"(varInt32 { name: "int" value: -7 })"},
      {"int32 range at its lower bound",
       [](Catalog& c) { Option<protocol::FlagInt32Range>(c, "int-range").SetValue(-1); },
       R"(varInt32 { name: "int-range" value: -1 })"},
      {"uint32 zero differs from default 1",
       [](Catalog& c) { Option<protocol::FlagUint32>(c, "uint").SetValue(0); },
       R"(varUint32 { name: "uint" })"},  // zero is not written on the wire
      {"uint32 range at its upper bound",
       [](Catalog& c) { Option<protocol::FlagUint32Range>(c, "uint-range").SetValue(56); },
       R"(varUint32 { name: "uint-range" value: 56 })"},
      {"string", [](Catalog& c) { Option<protocol::FlagString>(c, "text").SetValue("x.py"); },
       R"(varString { name: "text" value: "x.py" })"},
      {"string emptied", [](Catalog& c) { Option<protocol::FlagString>(c, "text").SetValue(""); },
       R"(varString { name: "text" })"},
      {"choice",
       [](Catalog& c) { Option<protocol::FlagStringChoice>(c, "choice").SetValue("V100"); },
       R"(varString { name: "choice" value: "V100" })"},
      {"list",
       [](Catalog& c) {
         // The whole list is sent, including the "a" and "b" that the default already had.
         Option<protocol::FlagStringMultiple>(c, "list").SetValue({"a", "b", "c"});
       },
       R"(varStringMultiple { name: "list" value: "a" value: "b" value: "c" })"},
      {"list emptied",
       [](Catalog& c) { Option<protocol::FlagStringMultiple>(c, "list").SetValue({}); },
       R"(varStringMultiple { name: "list" })"},
      {"list same length, other element",
       [](Catalog& c) {
         // The length equals that of the default, so only a comparison of the elements can notice
         // the change.
         Option<protocol::FlagStringMultiple>(c, "list").SetValue({"a", "c"});
       },
       R"(varStringMultiple { name: "list" value: "a" value: "c" })"},
      {"count", [](Catalog& c) { Option<protocol::FlagCount>(c, "count").SetValue(1); },
       R"(varCount { name: "count" value: 1 })"},
  };
  for (const Case& c : cases) {
    // Without this, the change of one row would still be in the catalog for the next and add a
    // second flag.
    ResetToDefaults(catalog_);
    c.change(catalog_);
    // Level 2 is the highest that may use count 1, and it is high enough for "priv" to be skipped;
    // at level 0 its default would fail each row.
    EXPECT_EQ(BuildFlags(catalog_, 2), std::vector<std::string>{c.flag}) << c.name;
  }
}

TEST_F(AddFlagsTest, FlagsFollowOptionNameOrder) {
  // Set in an order unlike the expected one, so the result can't come from the order of the
  // SetValue calls. "choice" sorts before "count" because "h" comes before "o".
  Option<protocol::FlagUint32>(catalog_, "uint").SetValue(9);
  Option<protocol::FlagBool>(catalog_, "bool").SetValue(true);
  Option<protocol::FlagString>(catalog_, "text").SetValue("t");
  Option<protocol::FlagCount>(catalog_, "count").SetValue(1);
  Option<protocol::FlagStringChoice>(catalog_, "choice").SetValue("P40");
  EXPECT_EQ(BuildFlags(catalog_, 1), (std::vector<std::string>{
                                         R"(varBool { name: "bool" })",
                                         R"(varString { name: "choice" value: "P40" })",
                                         R"(varCount { name: "count" value: 1 })",
                                         R"(varString { name: "text" value: "t" })",
                                         R"(varUint32 { name: "uint" value: 9 })",
                                     }));
}

TEST_F(AddFlagsTest, OptionsAboveTheUserLevelAreNeitherSentNorChecked) {
  // 2 lies inside the range 1 to 2 and differs from the default 0, so it would be sent if the
  // level were not looked at. Together with the out-of-range default, this covers both ways in
  // which "priv" could show up.
  Option<protocol::FlagUint32Range>(catalog_, "priv").SetValue(2);
  Option<protocol::FlagBool>(catalog_, "bool").SetValue(true);
  EXPECT_EQ(BuildFlags(catalog_, 3), std::vector<std::string>{R"(varBool { name: "bool" })"});
}

TEST_F(AddFlagsTest, OutOfRangeAndUnknownChoiceFail) {
  // The numbers sit just past the bounds: 9 and -2 for the range -1 to 8, and 0 for the range 1 to
  // 56. "p40" differs from the allowed "P40" in case only.
  struct Case {
    const char* name;
    std::function<void(Catalog&)> change;
    const char* message;
  } cases[] = {
      {"int32 above max",
       [](Catalog& c) { Option<protocol::FlagInt32Range>(c, "int-range").SetValue(9); },
       "invalid value for --int-range option"},
      {"int32 below min",
       [](Catalog& c) { Option<protocol::FlagInt32Range>(c, "int-range").SetValue(-2); },
       "invalid value for --int-range option"},
      {"uint32 below min",
       [](Catalog& c) { Option<protocol::FlagUint32Range>(c, "uint-range").SetValue(0); },
       "invalid value for --uint-range option"},
      {"largest uint32 is not -1",
       [](Catalog& c) {
         // 4294967295, far above the upper bound of 56, must not slip through as a small or
         // negative number.
         Option<protocol::FlagUint32Range>(c, "uint-range")
             .SetValue(std::numeric_limits<uint32_t>::max());
       },
       "invalid value for --uint-range option"},
      {"choice is case-sensitive",
       [](Catalog& c) { Option<protocol::FlagStringChoice>(c, "choice").SetValue("p40"); },
       "invalid value for --choice option"},
  };
  for (const Case& c : cases) {
    ResetToDefaults(catalog_);
    c.change(catalog_);
    // Level 4 keeps "priv" out, so the message can only come from the option the row changed.
    EXPECT_EQ(BuildFlags(catalog_, 4),
              std::vector<std::string>{std::string("error failed: ") + c.message})
        << c.name;
  }
}

TEST_F(AddFlagsTest, TextFromCP949ConsoleArrivesAsUTF8) {
  const std::string hangulCP949(fixture::kTypedHangul);
  const std::string hangulUTF8 = "\xEA\xB0\x80";
  Option<protocol::FlagString>(catalog_, "text").SetValue(hangulCP949);
  // The plain "a" shows that ASCII text passes through a mixed list; element 1 is the one whose
  // bytes change.
  Option<protocol::FlagStringMultiple>(catalog_, "list").SetValue({"a", hangulCP949});
  ExecuteRequest request;
  request.set_command("cmd");
  ASSERT_TRUE(AddFlags(catalog_, request, 4, "CP949").ok());
  // Flags follow the option names, so "list" is flag 0 and "text" is flag 1, although "text" was
  // set first.
  ASSERT_EQ(request.flags_size(), 2);
  EXPECT_EQ(request.flags(0).varstringmultiple().value(1), hangulUTF8);
  EXPECT_EQ(request.flags(1).varstring().value(), hangulUTF8);
}

TEST(AddFlagHelpersTest, DefaultIsComparedAfterConversion) {
  const std::string hangulUTF8 = "\xEA\xB0\x80";
  ExecuteRequest request;
  const std::string typed(fixture::kTypedHangul);
  // The typed CP949 bytes differ from the UTF-8 default, but their converted form equals it. A
  // comparison before the conversion would send both options and leave two flags.
  ASSERT_TRUE(addFlagString(request, "CP949", typed, hangulUTF8, "text").ok());
  ASSERT_TRUE(addFlagStringMultiple(request, "CP949", {typed}, {hangulUTF8}, "list").ok());
  EXPECT_EQ(request.flags_size(), 0);
}

TEST(AddFlagHelpersTest, UnknownEncodingIsInternalError) {
  ExecuteRequest request;
  // The value equals its default, and the call still fails because the conversion comes first.
  Status added = addFlagString(request, "EUC-JP", "a", "a", "text");
  ASSERT_FALSE(added.ok());
  EXPECT_EQ(Failure(added.error()), "error internal: invalid character encoding");
  // Encoding names are matched exactly, so the lower-case "utf-8" is unknown. The empty list has
  // nothing to convert, so this also covers the separate encoding test in the helper.
  added = addFlagStringMultiple(request, "utf-8", {}, {}, "list");
  ASSERT_FALSE(added.ok());
  EXPECT_EQ(Failure(added.error()), "error internal: invalid character encoding");
  EXPECT_EQ(request.flags_size(), 0);
}

TEST(AddFlagsCatalogTest, DefectsAreInternalErrors) {
  ExecuteRequest request;
  request.set_command("nope");
  // Uses the overload without a catalog, so the name is looked up in the process-wide one.
  Status added = AddFlags(request, 0, "UTF-8");
  ASSERT_FALSE(added.ok());
  EXPECT_EQ(Failure(added.error()),
            "error internal: no nope command in protocol.AvailableCommands");

  // An option kind this code does not know.
  class OddFlag final : public protocol::Flag {
   public:
    OddFlag() : Flag("odd", "", "", UpTo(4)) {}
    // 99 matches no case in AddOption, which sends the option to the error after the switch.
    protocol::FlagKind GetKind() const override { return static_cast<protocol::FlagKind>(99); }
  };
  Catalog catalog;
  catalog["cmd"].RequiredLevels = UpTo(4);
  catalog["cmd"].Flags.emplace("odd", std::make_unique<OddFlag>());
  request.set_command("cmd");
  // Level 0 is in the option's set; otherwise the option would be skipped and its kind never
  // looked at.
  added = AddFlags(catalog, request, 0, "UTF-8");
  ASSERT_FALSE(added.ok());
  EXPECT_EQ(Failure(added.error()), "error internal: unknown flag type in cmd: odd");
}

// The verbose counts of the real catalog: "ps" allows 1 (levels 0-2) and 3 (level 0) only,
// "status" 1 (levels 0-4) and 2 (levels 0-2) only.
class CountRuleTest : public ::testing::Test {
 protected:
  // The process-wide catalog keeps its values after the test, so both counts go back to 0, their
  // default. Done in the destructor, this also happens after a failed check.
  ~CountRuleTest() override {
    for (const char* path : {"ps", "status"}) Verbose(path).SetValue(0);
  }
  // Both lookups are dereferenced at once, so `path` must name a command that has a "verbose"
  // count.
  static protocol::FlagCount& Verbose(const char* path) {
    return *protocol::FindFlagAs<protocol::FlagCount>(*protocol::FindCommand(path), "verbose");
  }
  // Sets the count in the shared catalog before building, and leaves it there until the next call
  // for the same command or the destructor.
  static std::vector<std::string> Build(const char* path, int64_t count, uint8_t level) {
    Verbose(path).SetValue(count);
    ExecuteRequest request;
    request.set_command(path);
    if (Status added = AddFlags(request, level, "UTF-8"); !added) return {Failure(added.error())};
    return FlagTexts(request);
  }
};

TEST_F(CountRuleTest, AllowedCountsAreSent) {
  // The levels are the highest allowed for their count: 2 for "ps" with 1, 0 for "ps" with 3, 4
  // for "status" with 1 and 2 for "status" with 2. The last row has the default count.
  struct Case {
    const char* path;
    int64_t count;
    uint8_t level;
  } cases[] = {{"ps", 1, 2}, {"ps", 3, 0}, {"status", 1, 4}, {"status", 2, 2}, {"ps", 0, 0}};
  for (const Case& c : cases) {
    std::vector<std::string> expected;
    // The default 0 sends nothing, so the expected list stays empty for it.
    if (c.count != 0) {
      expected.push_back("varCount { name: \"verbose\" value: " + std::to_string(c.count) + " }");
    }
    EXPECT_EQ(Build(c.path, c.count, c.level), expected) << c.path << " " << c.count;
  }
}

TEST_F(CountRuleTest, RefusedCountsFail) {
  // Two kinds of refusal are mixed. "ps" with 2 or 4 and "status" with 3 have no entry, so even
  // level 0 is refused; "ps" with 3 at level 1 and "status" with 2 at level 3 have an entry that
  // lacks the level, each one step above the highest allowed.
  struct Case {
    const char* path;
    int64_t count;
    uint8_t level;
  } cases[] = {{"ps", 2, 0}, {"ps", 3, 1}, {"ps", 4, 0}, {"status", 2, 3}, {"status", 3, 0}};
  for (const Case& c : cases) {
    // Both kinds give the same message, so the case data is printed to tell the rows apart. The
    // cast to int prints the level as a number, since a stream would write a uint8_t as a
    // character.
    EXPECT_EQ(
        Build(c.path, c.count, c.level),
        std::vector<std::string>{"error failed: you are not allowed to use this option: --verbose"})
        << c.path << " " << c.count << " level " << int(c.level);
  }
}

}  // namespace
}  // namespace vrex::cmdhelper
