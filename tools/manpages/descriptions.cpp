/*
 * Holds the hand-written prose of the manual pages, keyed by command path, as constant text looked
 * up by exact match. The page writer asks for a description and a summary for each command it
 * visits and gets an empty view where nothing is stored. The views point into string literals, so
 * they stay valid for the whole program and callers need not copy them.
 */
#include "tools/manpages/descriptions.h"

#include <utility>

namespace vrex::manpages {
namespace {

// Shared by the four download commands in the table below, so a change here alters four pages.
// Adjacent literals join with nothing between them, hence the blank at the end of each piece, and
// "\n\n" starts a new paragraph.
constexpr std::string_view kDownload =
    "The files go below the local folder LOCALPATH, which must exist when the service sends a "
    "file directly inside it: vrex makes the folders of files that lie in sub-folders (and "
    "LOCALPATH with them), not the folder of a file that lies directly in it.\n\n"
    "A local file that exists already stops the download with an error, unless --force (-f) "
    "is given, which overwrites it. A name that would lead outside LOCALPATH is refused.";

// Keys are full command paths with one blank between words, the form the page writer looks up.
// Names and limits in the texts, such as the 6 tags of a dataset, are typed by hand and not read
// from the catalog, so a change in the client's behaviour has to be repeated here.
constexpr std::pair<std::string_view, std::string_view> kDescriptions[] = {
    {"run",
     "Uploads the folder of the entry file (-e, default main.py) and starts it as a training "
     "session on the service; the service's output (its log, the program's prints) is printed "
     "until the session ends.\n\n"
     "Before the upload, vrex checks the entry file (a .py file, not setup.py) and runs the "
     "pre-run hook (see FILES; not with --no-verify): a hook that fails stops the run before "
     "anything is sent, and only its exit status is shown, not its output. The upload leaves "
     "out what the built-in ignore list (--show-default-vrexignore) and the .vrexignore files "
     "name, stays within the limits of the account (--show-limits), and refuses file names "
     "with other characters than ASCII letters, digits, blanks and .[]{}()'_/+- before "
     "anything is sent.\n\n"
     "Ctrl-C ends vrex's command: the upload or the printing of the output stops, with "
     "\"aborted: Interrupted by user\" and exit status 1; vrex sends the service nothing more. "
     "vrex stop ends a session."},
    {"testrun",
     "Writes a tiny Python program into a new temporary folder and runs it the way vrex run "
     "does, interactively and with small, fixed resources: a check that runs work for the "
     "user."},
    {"ps", "Lists the user's sessions, named user/project/number; -a includes stopped ones."},
    {"logs",
     "Prints the log of the session SESSION (user/project/number). Ctrl-C ends the printing "
     "(exit status 1), not the session."},
    {"stop", "Stops the running sessions named (user/project/number)."},
    {"dataset push",
     "Uploads the folder LOCALPATH as the dataset DATASET, printing the progress once a "
     "second. The name is 1 to 20 letters, digits, _ or -, and no reserved word such as data; "
     "--tags adds up to 6 tags, each starting with #.\n\n"
     "With -l (--leaderboard) the folder must have exactly the leaderboard layout in its top "
     "two levels, none of it empty, or nothing is sent: train/train_data, train/train_label, "
     "test/test_data, test/test_label, test_submit/test_data, test_submit/test_label, "
     "data_loader.py and evaluation.py; the *_data entries may be files or folders, the "
     "others are files.\n\n"
     "--show-limits prints the push limit of the account instead of pushing."},
    {"pull", kDownload},
    {"download", kDownload},
    {"model pull", kDownload},
    {"dataset pull", kDownload},
    {"whoami", "Asks the service which account the stored login belongs to and prints its answer."},
    {"logout",
     "Clears the stored login; the service is not contacted. Afterwards only login, logout, "
     "version and help exist."},
};

}  // namespace

std::string_view Description(std::string_view path) {
  // The whole path must match: "dataset" does not find "dataset push". The first match wins, so a
  // second entry with the same key would never be shown.
  for (const auto& [command, text] : kDescriptions) {
    if (command == path) return text;
  }
  return {};
}

std::string_view Summary(std::string_view path) {
  // An empty result means that no summary is stored here, not that the command is unknown.
  if (path == "testrun") return "check that runs work, with a tiny built-in program";
  return {};
}

}  // namespace vrex::manpages
