// The page text: roff-safe texts, and what a page says about a command's options and children.
#include "tools/manpages/man_page.h"
#include "tools/manpages/levels.h"

#include <gtest/gtest.h>

#include <memory>

namespace vrex::manpages {
namespace {

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(RoffText, LeadingControlCharactersAndBackslashesAreNeutralised) {
  // The fifth case has a dot and quotes past the first character, where roff gives them no special
  // meaning, so they must come out unchanged.
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain text", "plain text"},
      {".vrexignore is read", "\\&.vrexignore is read"},  // else a macro call
      {"'quoted", "\\&'quoted"},
      {"C:\\Users\\a", "C:\\eUsers\\ea"},
      {"a.b 'c'", "a.b 'c'"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(RoffText(c.in), c.out) << c.in;
}

TEST(Page, ShowsOptionsWithHelpAndDefaultsAndNamesTheChildrensPages) {
  cli::Command root("vrex [options]", "");
  cli::Command& dataset = root.AddCommand(std::make_unique<cli::Command>("dataset", "Datasets"));
  // The runner does nothing: Page never runs a command, it only asks whether it can be run before
  // writing the usage line in SYNOPSIS.
  cli::Command& push = dataset.AddCommand(std::make_unique<cli::Command>(
      "push [options] DATASET LOCALPATH", "Push a dataset",
      [](cli::Command&, const std::vector<std::string>&) { return Ok(); }));
  std::string order;
  bool show_limits = false;
  // The two options cover opposite cases: this one has a short name, a help text and a non-empty
  // default, while the next has none of these and so must show neither a short form nor a
  // "Default:" line.
  push.Options().AddString(&order, "order", "o", "descending", "the order on the leaderboard");
  push.Options().AddBool(&show_limits, "show-limits", "", false, "");

  EXPECT_EQ(PageName(root), "vrex");
  EXPECT_EQ(PageName(push), "vrex-dataset-push");

  std::string page = Page(push, {.version = "1.2"});
  EXPECT_TRUE(page.starts_with(".TH \"VREX-DATASET-PUSH\" \"1\" \"\" \"vrex 1.2\"")) << page;
  // The page name has its hyphens escaped as a literal word, while the summary after the dash is
  // ordinary text.
  EXPECT_TRUE(Has(page, "vrex\\-dataset\\-push \\- Push a dataset\n")) << page;
  EXPECT_TRUE(Has(page, "vrex dataset push [options] DATASET LOCALPATH\n")) << page;
  // Matches the whole item in one piece, so the order of tag, help and default is checked along
  // with the .br between them.
  EXPECT_TRUE(Has(page,
                  "\\fB\\-o\\fR, \\fB\\-\\-order\\fR \\fIstring\\fR\n"
                  "the order on the leaderboard\n.br\nDefault: \"descending\".\n"))
      << page;
  // The client's own switch has no help text in the tree; the page says what it does.
  EXPECT_TRUE(Has(page, "\\fB\\-\\-show\\-limits\\fR\nprint the upload limits")) << page;
  // Nearest ancestor first, and no comma after the last entry, as push has no children to add.
  EXPECT_TRUE(Has(page, ".SH SEE ALSO\n\\fBvrex\\-dataset\\fR(1),\n\\fBvrex\\fR(1)\n")) << page;
  // Only the commands that upload a source tree speak of its ignore and hook files.
  EXPECT_FALSE(Has(page, ".vrex\\-pre\\-run")) << page;
  // The other side of the check above: the same command with only uses_source changed.
  EXPECT_TRUE(Has(Page(push, {.version = "1.2", .uses_source = true}), ".vrex\\-pre\\-run.sh"));

  // dataset has no runner, so its synopsis comes from the branch for commands with children.
  std::string group = Page(dataset, {.version = "1.2"});
  EXPECT_TRUE(Has(group, "vrex dataset \\fIcommand\\fR\n")) << group;
  EXPECT_TRUE(Has(group,
                  ".SH COMMANDS\n.TP\n\\fBpush\\fR\nPush a dataset\n.br\n"
                  "See \\fBvrex\\-dataset\\-push\\fR(1).\n"))
      << group;
}

TEST(Page, SaysTheLevelsTheExamplesAndWhatTheNameLineDoesNot) {
  cli::Command root("vrex [options]", "");
  auto runner = [](cli::Command&, const std::vector<std::string>&) { return Ok(); };
  // The empty short description is deliberate: it forces the NAME line to fall back on
  // facts.summary.
  cli::Command& testrun =
      root.AddCommand(std::make_unique<cli::Command>("testrun [options]", "", runner));
  bool target = false;
  testrun.Options().AddBool(&target, "target", "", false, "the target");
  PageFacts facts{.version = "1.2"};
  facts.summary = "check that runs work";
  // The blank line makes two paragraphs. With no long description, the first must follow the
  // heading directly and only the second gets a .PP.
  facts.description = "First paragraph.\n\nSecond one.";
  facts.levels = "levels 0 to 2";
  // Given in lower case and without a full stop; the page must show it as "For user level 0 only."
  facts.option_levels = {{"target", "for user level 0 only"}};
  facts.examples = {"vrex testrun --target"};
  std::string page = Page(testrun, facts);
  // A command without a short description still has a NAME line that indexers parse.
  EXPECT_TRUE(Has(page, ".SH NAME\nvrex\\-testrun \\- check that runs work\n")) << page;
  // Also pins the level sentence to a paragraph of its own after the description.
  EXPECT_TRUE(Has(
      page, ".SH DESCRIPTION\nFirst paragraph.\n.PP\nSecond one.\n.PP\nFor user levels 0 to 2 ("))
      << page;
  EXPECT_TRUE(Has(page, "\\fB\\-\\-target\\fR\nthe target\n.br\nFor user level 0 only.\n")) << page;
  EXPECT_TRUE(Has(page, ".SH EXAMPLES\n")) << page;
  // The example must stand between .nf and .fi, or roff would join several commands into one line,
  // and its hyphens must be escaped.
  EXPECT_TRUE(Has(page, ".nf\nvrex testrun \\-\\-target\n.fi\n")) << page;
}

TEST(LevelsPhrase, NamesRunsPairsAndSingleLevels) {
  EXPECT_EQ(LevelsPhrase({0}), "level 0 only");
  EXPECT_EQ(LevelsPhrase({0, 1}), "levels 0 and 1");
  EXPECT_EQ(LevelsPhrase({0, 1, 2}), "levels 0 to 2");
  // A gap rules out the range form: "levels 0 to 3" would wrongly include level 1. A run of three
  // becomes a range, while a pair is joined with "and".
  EXPECT_EQ(LevelsPhrase({0, 2, 3}), "levels 0, 2 and 3");
  EXPECT_EQ(LevelsPhrase({}), "no level");
}

}  // namespace
}  // namespace vrex::manpages
