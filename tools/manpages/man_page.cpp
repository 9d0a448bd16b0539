/*
 * Builds one manual page as a single string of man(7) roff. Page is the entry point: it appends
 * the sections in a fixed order, taking text from the command tree, from the caller's PageFacts
 * and from constant blocks, and leaves out the heading of an optional section that has no content.
 * Running text passes through RoffText, and words the reader types, such as option names, through
 * Literal, which also escapes hyphens. The constant blocks for exit status, environment and files,
 * and the level table, are roff already and go in unescaped. PageName serves both a page's own
 * title and the references to it from other pages, so the two agree.
 */
#include "tools/manpages/man_page.h"

#include <algorithm>
#include <cctype>

#include "client/cmdhelper/client_switches.h"

namespace vrex::manpages {
namespace {

// Option names and other literal words: every hyphen is the ASCII minus sign.
std::string Literal(std::string_view text) {
  std::string out;
  // Backslashes are escaped first, hyphens second. The other way round, RoffText would break up
  // the "\-" just written and turn it into "\e-". "--order" comes out as "\-\-order".
  for (char c : RoffText(text)) {
    if (c == '-') {
      out += "\\-";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string Upper(std::string text) {
  // toupper is undefined for negative values other than EOF, and a plain char can be negative,
  // hence the cast to unsigned char.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Text of several lines as written (usage examples keep their layout); one line is filled.
std::string Paragraph(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  // Trailing newlines are gone by now, so a text that merely ends in a newline still counts as one
  // line and is filled.
  if (text.find('\n') == std::string_view::npos) return RoffText(text) + "\n";
  std::string out = ".nf\n";
  size_t start = 0;
  while (start <= text.size()) {
    // find returns npos on the last line; min turns that into the end of the text, and start then
    // moves past the end and stops the loop.
    size_t end = std::min(text.find('\n', start), text.size());
    std::string_view line = text.substr(start, end - start);
    // Each line is escaped by itself because RoffText guards only the first character it is given.
    // A later line starting with "." would be taken as a request even between .nf and .fi.
    out += line.empty() ? std::string() : RoffText(line);
    out += "\n";
    start = end + 1;
  }
  return out + ".fi\n";
}

// The client's own switches and the global options carry no help text in the tree (the usage
// text shows none); the pages say what they do.
std::string_view ClientOptionText(std::string_view name) {
  // The client's switch table is asked first, so its text wins over an entry of the same name in
  // the list below.
  for (const cmdhelper::ClientSwitchRow& row : cmdhelper::kClientSwitchRows) {
    if (row.long_name == name) return row.manual;
  }
  static constexpr std::pair<std::string_view, std::string_view> kTexts[] = {
      {"generate-autocompletion-bash",
       "write the bash completion script of your commands to the named file, and exit"},
      {"generate-autocompletion-zsh",
       "write the zsh completion script of your commands to the named file, and exit"},
      {"generate-autocompletion-fish",
       "write the fish completion script of your commands to the named file, and exit"},
      {"generate-autocompletion-powershell",
       "write the PowerShell completion script of your commands to the named file, and exit"},
      {"nocolor", "no colour in log lines"},
      {"trace", "log the client's steps at level debug (the address and the proxy used)"},
  };
  for (const auto& [option, text] : kTexts) {
    if (option == name) return text;
  }
  // An unknown name gives an empty text, and Options then writes no help line for it.
  return {};
}

std::string Options(const cli::Command& command, const PageFacts& facts) {
  std::string out;
  for (const cli::Option* o : command.Options().Sorted()) {
    out += ".TP\n";
    // .TP takes the single line after it as the item's tag, so short name, long name and type are
    // all written before the first newline. A short name of 0 means there is none.
    if (o->short_name != 0) out += "\\fB" + Literal(std::string("-") + o->short_name) + "\\fR, ";
    out += "\\fB" + Literal("--" + o->long_name) + "\\fR";
    std::string_view type = o->value->TypeName();
    if (!type.empty()) out += " \\fI" + RoffText(type) + "\\fR";
    out += "\n";
    // The option's own help text wins; the client's text fills in only when that is empty.
    std::string help = o->help.empty() ? std::string(ClientOptionText(o->long_name)) : o->help;
    if (!help.empty()) out += RoffText(help) + "\n";
    // Tracks whether anything stands under the tag yet. Roff fills adjacent lines into one, so
    // help, default and level mark need .br between them, but the first of them must not have one
    // before it.
    bool said = !help.empty();
    if (!o->value->DefaultIsZero()) {
      if (said) out += ".br\n";
      out += "Default: " + RoffText(o->value->DefaultText()) + ".\n";
      said = true;
    }
    if (auto levels = facts.option_levels.find(o->long_name); levels != facts.option_levels.end()) {
      if (said) out += ".br\n";
      // The mark arrives as the middle of a sentence and is made a whole one here: "for user level
      // 0 only" is printed as "For user level 0 only."
      std::string mark = levels->second;
      if (!mark.empty())
        mark[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(mark[0])));
      out += RoffText(mark) + ".\n";
    }
  }
  return out;
}

// Paragraphs separated by blank lines, each filled.
std::string Paragraphs(std::string_view text) {
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\n\n", start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view paragraph = text.substr(start, end - start);
    while (!paragraph.empty() && paragraph.front() == '\n') paragraph.remove_prefix(1);
    // Each paragraph carries its own leading ".PP\n"; Page relies on exactly these four characters
    // when it strips the first. Runs of more than two newlines leave empty pieces, which are
    // dropped.
    if (!paragraph.empty()) out += ".PP\n" + RoffText(paragraph) + "\n";
    start = end + 2;
  }
  return out;
}

std::string Examples(const std::vector<std::string>& lines) {
  std::string out =
      "From the guide in the README, run as they stand by its tests:\n.PP\n.RS 4\n.nf\n";
  // Literal keeps the hyphens ASCII minus signs, so a command copied from the page still works in
  // a shell.
  for (const std::string& line : lines) out += Literal(line) + "\n";
  return out + ".fi\n.RE\n";
}

std::string SubCommands(const cli::Command& command) {
  std::string out;
  for (const cli::Command* child : command.AvailableChildrenSorted()) {
    out += ".TP\n\\fB" + Literal(child->Name()) + "\\fR\n";
    out += RoffText(child->Short()) + "\n.br\nSee \\fB" + Literal(PageName(*child)) + "\\fR(1).\n";
  }
  return out;
}

constexpr std::string_view kRootSummary =
    "the command-line client of a remote machine-learning training service";

// Plain prose, unlike the blocks that follow: Page passes it through RoffText, so roff escapes
// written here would be printed as text.
constexpr std::string_view kRootDescription =
    R"(vrex launches training sessions on a remote service from a local source tree, follows and
stops them, pushes datasets and pulls files, checkpoints and datasets back. A user logs in once
with "vrex login"; the commands offered afterwards are those the user's level allows, and
"vrex help" lists them.)";

// Ready-made roff, inserted as it stands. Hyphens and fonts are escaped by hand, and the text
// begins right after the opening parenthesis so that no blank line comes before the first .TP.
constexpr std::string_view kExitStatus = R"(.TP
.B 0
The command ended normally; also after help, the version text or a completion script.
.TP
.B 1
A usage error ("Error:" followed by the usage text), or an error the client reports on a log
line at level fatal: a file or argument it refuses, a login that is missing, a refusal by the
service, a network or certificate failure, or Ctrl\-C while a call to the service runs.
.TP
.B 2
An internal error (a defect of the built\-in data), or Ctrl\-C before a call to the service
watches for it.
.TP
.I other
When the service reports the client as outdated, vrex replaces its own executable, runs the
same command line again and ends with the status of that run.
)";

constexpr std::string_view kEnvironment = R"(.TP
.B VREX_AUTH_DIR
The login directory; when it is not set, the user's home directory. It must not be set to
the empty text, and must be absolute.
.TP
.BR HTTPS_PROXY ", " https_proxy
The HTTP proxy through which the service is reached, as \fIhost\fR:\fIport\fR,
http://\fIhost\fR[:\fIport\fR] or http://\fIuser\fR:\fIpassword\fR@\fIhost\fR:\fIport\fR; the
client opens a tunnel with CONNECT and checks the service's certificate through it.
.TP
.BR NO_PROXY ", " no_proxy
Service addresses reached directly: comma\-separated host names (each also covers the names
below it), IP addresses and CIDR ranges, each optionally with :\fIport\fR, or *.
.TP
.B TMPDIR
The temporary directory: it holds the lock taken while vrex replaces its own executable.
)";

std::string Files(const PageFacts& facts) {
  std::string out = R"(.TP
.I ~/.vrex_auth
The stored login, in the login directory (the home directory, or \fBVREX_AUTH_DIR\fR): server
address, trusted certificate, token, encoding and upload limits, readable by its owner only;
"vrex logout" clears it. Beside it, \fI.vrex_lock\fR guards it while a process reads or
writes it.
)";
  // The ignore file and the hooks matter only to commands that upload a source tree; other pages
  // list just the login file.
  if (facts.uses_source) {
    out += R"(.TP
.I .vrexignore
In the source directory (the directory of the entry or configuration file) and below it:
patterns of files and directories left out of the upload, in the form of gitignore files,
read after the built\-in list that \fB\-\-show\-default\-vrexignore\fR prints.
.TP
.I .vrex\-pre\-run.sh
Beside the entry or configuration file: run by /bin/sh in that directory before the upload
(not with \fB\-\-no\-verify\fR); its output is printed. A non\-zero exit status stops the
run before anything is sent, and then only that status is shown, not the hook's output.
.TP
.I .vrex\-post\-run.sh
Beside the entry or configuration file: run the same way after the service's output ended.
)";
  }
  return out;
}

std::string SeeAlso(const cli::Command& command) {
  std::vector<std::string> pages;
  if (command.Parent() != nullptr) {
    // Ancestors come nearest first, then the children: the page of "vrex dataset push" refers to
    // vrex-dataset, then vrex.
    for (const cli::Command* c = command.Parent(); c != nullptr; c = c->Parent()) {
      pages.push_back(PageName(*c));
    }
  }
  for (const cli::Command* child : command.AvailableChildrenSorted()) {
    pages.push_back(PageName(*child));
  }
  std::string out;
  for (size_t i = 0; i < pages.size(); ++i) {
    out += "\\fB" + Literal(pages[i]) + "\\fR(1)";
    // Every reference but the last ends in a comma.
    out += i + 1 < pages.size() ? ",\n" : "\n";
  }
  return out;
}

}  // namespace

std::string PageName(const cli::Command& command) {
  std::string name = command.CommandPath();
  std::replace(name.begin(), name.end(), ' ', '-');
  return name;
}

std::string RoffText(std::string_view text) {
  std::string out;
  // A "." or "'" at the start of a line makes roff read it as a request. "\&" prints nothing but
  // takes the first position. Only the start of the whole text is checked, so text whose later
  // lines may begin that way needs one call per line.
  if (!text.empty() && (text.front() == '.' || text.front() == '\'')) out = "\\&";
  for (char c : text) {
    if (c == '\\') {
      // "\e" prints a backslash. The text is read once from the input, so the backslashes added
      // here are not escaped again.
      out += "\\e";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string Page(const cli::Command& command, const PageFacts& facts) {
  const std::string name = PageName(command);
  std::string out =
      ".TH \"" + Upper(name) + "\" \"1\" \"\" \"vrex " + facts.version + "\" \"User Commands\"\n";
  std::string summary = command.Parent() == nullptr ? std::string(kRootSummary) : command.Short();
  // A command without a short description takes the summary from the facts, since the NAME line
  // needs text after the dash.
  if (summary.empty()) summary = facts.summary;
  out += ".SH NAME\n" + Literal(name) + " \\- " + RoffText(summary) + "\n";

  out += ".SH SYNOPSIS\n.nf\n";
  // A command that only groups others has no usage line of its own and shows just the "command"
  // form; one that runs and also has children shows both.
  if (command.Runnable()) out += Literal(command.UseLine()) + "\n";
  if (command.HasAvailableChildren()) out += Literal(command.CommandPath()) + " \\fIcommand\\fR\n";
  out += ".fi\n";

  out += ".SH DESCRIPTION\n";
  if (command.Parent() == nullptr) {
    out += RoffText(kRootDescription) + "\n";
  } else {
    // The one-line description is the NAME line already; it stands here only when there is
    // nothing more to say.
    if (!command.Long().empty()) {
      out += Paragraph(command.Long());
    } else if (facts.description.empty()) {
      out += Paragraph(summary);
    }
  }
  if (!facts.description.empty()) {
    std::string paragraphs = Paragraphs(facts.description);
    // The section's first paragraph needs no paragraph break of its own.
    bool first = command.Parent() != nullptr && command.Long().empty();
    // When nothing has been written under the heading yet, substr(4) drops the leading ".PP\n".
    // After a long description or the root's text the break stays, to separate the two.
    out += first ? paragraphs.substr(4) : paragraphs;
  }
  if (!facts.levels.empty()) {
    // facts.levels holds only the phrase, such as "levels 0 to 2", while the entries of
    // option_levels already include "for user". The manual level test searches for this wording up
    // to the opening parenthesis, so change both together.
    out += ".PP\nFor user " + RoffText(facts.levels) +
           " (the level comes with the login; see USER LEVELS in \\fBvrex\\fR(1)).\n";
  }
  if (command.HasAvailableChildren()) out += ".SH COMMANDS\n" + SubCommands(command);
  if (!command.Options().Empty()) {
    out += ".SH OPTIONS\n";
    if (command.Parent() == nullptr) {
      out += "These options stand before the command word.\n";
    }
    out += Options(command, facts);
  }
  if (!facts.level_table.empty()) {
    // The level table is added without RoffText because it already consists of .TP items.
    out +=
        ".SH USER LEVELS\n"
        "The login token carries the user's level, 0 the most privileged; a command or option "
        "that the level does not have is absent. Each level has these commands:\n" +
        facts.level_table;
  }
  if (!facts.examples.empty()) out += ".SH EXAMPLES\n" + Examples(facts.examples);
  out += ".SH EXIT STATUS\n" + std::string(kExitStatus);
  out += ".SH ENVIRONMENT\n" + std::string(kEnvironment);
  out += ".SH FILES\n" + Files(facts);
  // Built before its heading, so that a command with neither parent nor children gets no empty
  // section.
  std::string see_also = SeeAlso(command);
  if (!see_also.empty()) out += ".SH SEE ALSO\n" + see_also;
  return out;
}

}  // namespace vrex::manpages
