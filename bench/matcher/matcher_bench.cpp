// Ignore matching over a generated source tree: our ReadPatterns + Matcher against
// `git check-ignore --stdin` on the same files and the same ignore files, in one run.
//
// The tree holds 100,000 files in about 1,700 directories and 200 patterns spread over ignore
// files at several depths. Both sides are timed from reading the ignore files to the last answer.
// The answers are compared path by path; a disagreement is expected only where the two rule sets
// differ on purpose (first-match "**", backslashes and "[!...]" taken literally, "**" inside a
// name, re-inclusion inside an excluded directory), and anything else is reported as unexplained.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "client/gitignore/matcher.h"
#include "client/gitignore/read_patterns.h"

namespace {

namespace fs = std::filesystem;
using vrex::gitignore::Matcher;
using vrex::gitignore::Pattern;

constexpr int kFiles = 100000;
constexpr int kPatterns = 200;
// The other 160 patterns are shared out over the 39 directories below the root.
constexpr int kRootPatterns = 40;
constexpr int kIgnoreDirs = 40;  // directories with an ignore file, the root included
constexpr int kOurRuns = 5;
constexpr int kGitRuns = 3;
const char* const kIgnoreFile = ".gitignore";  // both sides read the same files

const std::vector<std::string> kDirNames = {
    "src",     "lib",  "data",      "docs", "tests", "assets",    "images",  "models",
    "vendor",  "pkg",  "utils",     "core", "api",   "web",       "scripts", "config",
    "results", "runs", "notebooks", "exp",  "raw",   "processed", "eval",    "train"};
// Names that ignore files typically list; rarer in the tree.
const std::vector<std::string> kIgnorableDirs = {"build", "cache", "tmp", "logs", "out", "ckpt"};
const std::vector<std::string> kStems = {"main",    "util",   "model",  "train", "eval",
                                         "data",    "config", "readme", "test",  "result",
                                         "weights", "notes",  "a",      "b",     "x"};
const std::vector<std::string> kExts = {"py",  "pyc",   "log", "txt", "json", "md",   "o",
                                        "so",  "tmp",   "png", "csv", "bak",  "yaml", "h",
                                        "cpp", "ipynb", "pt",  "npy", "gz",   "swp"};

// Children are indices into Workload::dirs, not pointers, because that vector reallocates while
// the tree grows.
struct Dir {
  std::string path;  // relative, "" for the root
  std::vector<int> children;
};

// The flag travels with the text so that main can later tell an expected disagreement from an
// unexplained one.
struct Line {
  std::string text;
  bool divergent;  // the two rule sets are known to read this line differently
};

// The order of lines within a directory is the order in the written file, and it matters because
// the last matching line decides.
struct Workload {
  std::vector<Dir> dirs;
  std::vector<std::string> files;                 // relative paths
  std::map<int, std::vector<Line>> ignore_files;  // by directory index
};

// The root's path is empty, so names directly below it get no leading slash.
std::string Join(const std::string& dir, const std::string& name) {
  return dir.empty() ? name : dir + "/" + name;
}

// The steps of Make depend on each other: files are placed in the directories that Grow made, and
// patterns refer to real subdirectory names. Make hands its workload away, so a Generator serves
// for one call.
class Generator {
 public:
  Workload Make() {
    w_.dirs.push_back({"", {}});
    Grow(0, 0);
    MakeFiles();
    MakePatterns();
    // w_ is a member, so without std::move the whole workload would be copied.
    return std::move(w_);
  }

 private:
  template <typename T>
  const T& Pick(const std::vector<T>& items) {
    return items[std::uniform_int_distribution<std::size_t>(0, items.size() - 1)(rng_)];
  }
  int Between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  bool Chance(double p) { return std::bernoulli_distribution(p)(rng_); }

  // Works depth first and stops at depth 4, so a directory lies at most four levels below the
  // root. The root tries 15 children, the others 3 to 6.
  void Grow(int index, int depth) {
    if (depth == 4) return;
    std::vector<std::string> names = kDirNames;
    // Shuffling a private copy gives siblings distinct names without redrawing; the largest count,
    // 15, stays below the 24 names available.
    std::shuffle(names.begin(), names.end(), rng_);
    const int count = depth == 0 ? 15 : Between(3, 6);
    for (int i = 0; i < count; ++i) {
      const std::string name = Chance(0.05) ? Pick(kIgnorableDirs) : names[i];
      const std::string path = Join(w_.dirs[index].path, name);
      // Ignorable names are drawn independently, so "build" can come up twice under one parent.
      // The repeat is skipped, and the directory ends up with fewer children than `count`.
      if (std::any_of(w_.dirs[index].children.begin(), w_.dirs[index].children.end(),
                      [&](int c) { return w_.dirs[c].path == path; })) {
        continue;
      }
      const int child = static_cast<int>(w_.dirs.size());
      // This can reallocate w_.dirs, as can the recursive call, so the function goes through
      // w_.dirs[index] each time and holds no reference across them.
      w_.dirs.push_back({path, {}});
      w_.dirs[index].children.push_back(child);
      Grow(child, depth + 1);
    }
  }

  // Draws until there are kFiles distinct paths. One directory has room for 15 stems * 42 endings
  // (none, or 0 to 40) * 20 extensions = 12,600 names, so repeats are rare and the loop ends
  // quickly. File names contain a dot and directory names don't, so the two can't collide.
  void MakeFiles() {
    std::set<std::string> seen;
    while (static_cast<int>(w_.files.size()) < kFiles) {
      const Dir& dir = w_.dirs[Between(0, static_cast<int>(w_.dirs.size()) - 1)];
      std::string stem = Pick(kStems);
      if (Chance(0.7)) stem += std::to_string(Between(0, 40));
      const std::string path = Join(dir.path, stem + "." + Pick(kExts));
      if (seen.insert(path).second) w_.files.push_back(path);
    }
  }

  // A name that occurs below `dir`, and a path of two real levels below it.
  std::string ChildName(const Dir& dir) {
    // `dir` must have children: Pick on an empty vector would compute size() - 1 from 0 and index
    // far out of range.
    return fs::path(w_.dirs[Pick(dir.children)].path).filename().string();
  }
  std::string GrandchildPath(const Dir& dir) {
    const Dir& child = w_.dirs[Pick(dir.children)];
    const std::string name = fs::path(child.path).filename().string();
    // A child without subdirectories gives a single name, so callers can't count on a slash in the
    // result.
    if (child.children.empty()) return name;
    return name + "/" + fs::path(w_.dirs[Pick(child.children)].path).filename().string();
  }

  // Repeated case labels are the weights: "*.ext" takes 3 of 16 draws in a leaf directory and 3 of
  // 28 elsewhere. A leaf stops at kind 15 because ChildName and GrandchildPath need children.
  // Divergent lines are kinds 23 to 26, so they too come only from directories with children.
  Line MakeLine(const Dir& dir) {
    // Weighted kinds; the ones anchored below `dir` need a subdirectory to refer to.
    const int kind = Between(0, dir.children.empty() ? 15 : 27);
    const std::string ext = Pick(kExts);
    const std::string rare = Pick(kIgnorableDirs);
    switch (kind) {
      case 0:
      case 1:
      case 2:
        return {"*." + ext, false};
      case 3:
      case 4:
        return {rare, false};
      case 5:
      case 6:
        return {rare + "/", false};
      case 7:
        return {"**/" + rare, false};
      case 8:
      case 9:
        return {Pick(kStems) + "1*", false};
      case 10:
        return {"!" + Pick(kStems) + "2*", false};
      case 11:
        return {"[a-m]*1." + ext, false};
      case 12:
        return {"[^a-m]*2." + ext, false};
      case 13:
        return {Pick(kStems) + "?." + ext, false};
      case 14:
        // The trailing slash limits the pattern to directories, and no generated directory name
        // has a dot, so this line costs matching work without deciding a path.
        return {"*." + ext + "/", false};
      case 15:
        return {Pick(kStems) + "3.*", false};
      case 16:
      case 17:
        return {GrandchildPath(dir), false};
      case 18:
        return {ChildName(dir) + "/*." + ext, false};
      case 19:
        return {ChildName(dir) + "/**/" + rare, false};
      case 20:
        return {"/" + GrandchildPath(dir) + "/", false};
      case 21:
        return {"/" + ChildName(dir) + "/" + Pick(kStems) + "*", false};
      case 22:
        return {GrandchildPath(dir) + "/**", false};
      case 23:
        return {ChildName(dir) + "/**/" + Pick(kDirNames).substr(0, 2) + "*/*." + ext, true};
      case 24:
        // git reads "!" as negation, so the class means anything outside a to m. Taken literally,
        // it means "!" or a to m.
        return {"[!a-m]*." + ext, true};
      case 25:
        // One backslash in the file: git reads "\build" as "build", while the literal reading
        // wants the backslash in the name.
        return {"\\" + rare, true};
      case 26:
        return {rare.substr(0, 1) + "**" + rare.substr(1) + "/*." + ext, true};
      default:
        // Kind 27, a re-inclusion. It may name files inside a directory that another line
        // excludes, which main counts as a reason of its own.
        return {"!" + ChildName(dir) + "/*." + ext, false};
    }
  }

  void MakePatterns() {
    std::vector<int> chosen = {0};
    std::vector<int> candidates;
    for (int i = 1; i < static_cast<int>(w_.dirs.size()); ++i) {
      // Fewer than two slashes means one or two levels down: "src" and "src/lib" qualify,
      // "src/lib/api" doesn't.
      if (std::count(w_.dirs[i].path.begin(), w_.dirs[i].path.end(), '/') < 2) {
        candidates.push_back(i);
      }
    }
    std::shuffle(candidates.begin(), candidates.end(), rng_);
    // The tree must offer at least kIgnoreDirs - 1 = 39 candidates, or the end of this range would
    // lie past the vector.
    chosen.insert(chosen.end(), candidates.begin(), candidates.begin() + (kIgnoreDirs - 1));
    int left = kPatterns;
    for (std::size_t i = 0; i < chosen.size(); ++i) {
      // Dividing what is left by the directories still to serve spends the total exactly. After
      // the root, 160 over 39 gives 4 each for 35 directories; then 20 are left for 4, which get 5
      // each.
      const int share = i == 0 ? kRootPatterns : left / static_cast<int>(chosen.size() - i);
      for (int k = 0; k < share; ++k)
        w_.ignore_files[chosen[i]].push_back(MakeLine(w_.dirs[chosen[i]]));
      left -= share;
    }
  }

  // A fixed seed repeats the same draws in every run, so results from the same build can be
  // compared.
  std::mt19937 rng_{20240611};
  Workload w_;
};

// Directories come first because ofstream doesn't create them. The file content is irrelevant,
// since matching looks only at names.
void WriteTree(const fs::path& root, const Workload& w) {
  for (const auto& dir : w.dirs) fs::create_directories(root / dir.path);
  for (const auto& file : w.files) std::ofstream(root / file) << "x";
  for (const auto& [index, lines] : w.ignore_files) {
    std::ofstream out(root / w.dirs[index].path / kIgnoreFile);
    // A comment and a blank line, neither of them a pattern. main counts on exactly these two
    // lines when it maps git's line numbers back to the generated ones.
    out << "# generated\n\n";
    for (const auto& line : lines) out << line.text << "\n";
  }
}

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Takes a copy, so the caller's times keep their order. `v` must not be empty; five values give
// the third smallest, and an even count would give the upper of the middle two.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Ours: read every ignore file of the tree, then answer for every file path.
double g_read_seconds = 0;  // of the last RunOurs: the part spent reading ignore files

// The clock for g_read_seconds stops before matching begins; the caller times the whole call. A
// read failure ends the process, since there would be nothing to compare.
std::vector<bool> RunOurs(const fs::path& root, const std::vector<std::string>& files,
                          std::vector<Pattern>* patterns_out) {
  const auto start = std::chrono::steady_clock::now();
  auto patterns = vrex::gitignore::ReadPatterns(root.string(), kIgnoreFile, "");
  if (!patterns.ok()) {
    std::fprintf(stderr, "ReadPatterns: %s\n", patterns.error().message().c_str());
    std::exit(1);
  }
  g_read_seconds = Seconds(std::chrono::steady_clock::now() - start);
  // The copy has to be taken before the next statement moves the patterns into the matcher.
  if (patterns_out != nullptr) *patterns_out = *patterns;
  const Matcher matcher = vrex::gitignore::NewMatcher(std::move(*patterns));
  std::vector<bool> ignored(files.size());
  // One array of views serves all files, so splitting a path allocates nothing. The loop doesn't
  // check the bound: generated paths have at most five parts, and deeper trees must stay within
  // 64.
  std::array<std::string_view, 64> parts;
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::string_view rest = files[i];
    std::size_t n = 0;
    while (true) {
      const auto slash = rest.find('/');
      // With no slash left, find gives npos and substr takes the rest. "src/lib/main3.py" becomes
      // "src", "lib", "main3.py" with n = 3.
      parts[n++] = rest.substr(0, slash);
      if (slash == std::string_view::npos) break;
      rest.remove_prefix(slash + 1);
    }
    // The false says that the path is a file, not a directory.
    ignored[i] = matcher.Match(std::span<const std::string_view>(parts.data(), n), false);
  }
  return ignored;
}

struct GitAnswer {
  bool ignored = false;
  std::string source, line, pattern;  // the deciding line, empty when none
};

// Makes one shell word. A quote inside closes the string, adds an escaped quote and opens it
// again: it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// git, in its own process: one NUL-separated record per path (-v -n -z).
std::vector<GitAnswer> RunGit(const fs::path& root, const fs::path& input, const fs::path& output,
                              std::size_t expected) {
  // -n makes git report paths without a match too; without it the records would not line up with
  // the input by position. --no-index makes git judge by patterns alone, without consulting the
  // index.
  const std::string command = "cd " + Quote(root.string()) +
                              " && git check-ignore --no-index --stdin -z -v -n <" +
                              Quote(input.string()) + " >" + Quote(output.string());
  const int status = std::system(command.c_str());
  // std::system returns a wait status with the exit code in the second byte, so exit code 1
  // arrives as 256.
  if (status != 0 && status != 256) {  // 1: nothing ignored
    std::fprintf(stderr, "git check-ignore failed: %d\n", status);
    std::exit(1);
  }
  std::ifstream in(output, std::ios::binary);
  std::vector<std::string> fields;
  std::string field;
  while (std::getline(in, field, '\0')) fields.push_back(field);
  std::vector<GitAnswer> answers;
  // Each record is four fields: source file, line number, pattern and path. An incomplete last
  // group is dropped here and then shows up in the count check below.
  for (std::size_t i = 0; i + 3 < fields.size(); i += 4) {
    GitAnswer a{false, fields[i], fields[i + 1], fields[i + 2]};
    // With -v git also names a deciding "!" line, so a pattern being present isn't enough: a
    // leading "!" means the path is not ignored.
    a.ignored = !a.pattern.empty() && a.pattern[0] != '!';
    answers.push_back(a);
  }
  // Callers pair answers with files by index, so a single missing record would shift all later
  // ones.
  if (answers.size() != expected) {
    std::fprintf(stderr, "git answered %zu of %zu paths\n", answers.size(), expected);
    std::exit(1);
  }
  return answers;
}

// The pattern that decides for a path under our rules (the last one that speaks), or null.
const Pattern* OurDecider(const std::vector<Pattern>& patterns,
                          const std::vector<std::string>& path) {
  // Searches from the end, so the first pattern with an opinion is the deciding one. The pointer
  // leads into `patterns` and holds only while that vector is unchanged.
  for (auto it = patterns.rbegin(); it != patterns.rend(); ++it) {
    if (it->Match(path, false) != vrex::gitignore::MatchNone) return &*it;
  }
  return nullptr;
}

std::vector<std::string> Split(const std::string& path);

// Whether one of the directories holding the path is ignored itself.
bool InIgnoredDirectory(const Matcher& matcher, const std::vector<std::string>& path) {
  // Tries each proper prefix as a directory: for "src/lib/a.py" that is "src" and then "src/lib",
  // never the file itself.
  for (std::size_t n = 1; n < path.size(); ++n) {
    if (matcher.Match(std::vector<std::string>(path.begin(), path.begin() + n), true)) return true;
  }
  return false;
}

std::vector<std::string> Split(const std::string& path) {
  std::vector<std::string> parts;
  std::stringstream ss(path);
  for (std::string part; std::getline(ss, part, '/');) parts.push_back(part);
  return parts;
}

}  // namespace

int main() {
  const Workload w = Generator().Make();
  const fs::path base =
      fs::temp_directory_path() / ("vrex-matcher-bench-" + std::to_string(std::random_device{}()));
  const fs::path root = base / "tree";
  fs::create_directories(root);
  WriteTree(root, w);

  // git sees the same tree as a fresh repository, without the user's own settings.
  setenv("HOME", base.c_str(), 1);
  setenv("XDG_CONFIG_HOME", base.c_str(), 1);
  setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
  // check-ignore works only inside a repository, so this must come before the first RunGit.
  if (std::system(("cd " + Quote(root.string()) + " && git init -q .").c_str()) != 0) {
    std::fprintf(stderr, "git init failed\n");
    return 1;
  }
  // Both files lie beside the tree, not in it, so they don't become part of what is matched.
  const fs::path input = base / "paths", output = base / "answers";
  {
    // The enclosing block closes the stream, which flushes the list before git reads it.
    std::ofstream out(input, std::ios::binary);
    for (const auto& f : w.files) out << f << '\0';
  }

  int lines = 0, divergent_lines = 0;
  std::map<std::pair<std::string, int>, bool> divergent;  // (ignore file, line number)
  for (const auto& [index, file_lines] : w.ignore_files) {
    const std::string source = Join(w.dirs[index].path, kIgnoreFile);
    for (std::size_t i = 0; i < file_lines.size(); ++i) {
      // The key has the form git reports, a path relative to the root and a line number from 1:
      // the first generated line of src is {"src/.gitignore", 3}.
      divergent[{source, static_cast<int>(i) + 3}] = file_lines[i].divergent;  // after 2 lines
      ++lines;
      divergent_lines += file_lines[i].divergent;
    }
  }

  // Warm-up of both, then alternating timed runs.
  std::vector<Pattern> patterns;
  // The untimed first run also supplies the patterns and the answers that every timed run of ours
  // must reproduce.
  const std::vector<bool> ours = RunOurs(root, w.files, &patterns);
  const std::vector<GitAnswer> git = RunGit(root, input, output, w.files.size());
  std::vector<double> our_times, read_times, git_times;
  // Runs 0 to 2 time both sides in turn, runs 3 and 4 only ours.
  for (int run = 0; run < std::max(kOurRuns, kGitRuns); ++run) {
    if (run < kOurRuns) {
      const auto start = std::chrono::steady_clock::now();
      const auto answers = RunOurs(root, w.files, nullptr);
      our_times.push_back(Seconds(std::chrono::steady_clock::now() - start));
      // Must be read before the next RunOurs overwrites it.
      read_times.push_back(g_read_seconds);
      if (answers != ours) return 1;
    }
    if (run < kGitRuns) {
      const auto start = std::chrono::steady_clock::now();
      RunGit(root, input, output, w.files.size());
      git_times.push_back(Seconds(std::chrono::steady_clock::now() - start));
    }
  }

  // Agreement, and the reason for every disagreement.
  const Matcher matcher = vrex::gitignore::NewMatcher(patterns);
  std::size_t agree = 0, ignored_ours = 0, ignored_git = 0;
  std::map<std::string, std::size_t> reasons;
  std::vector<std::string> unexplained;
  for (std::size_t i = 0; i < w.files.size(); ++i) {
    ignored_ours += ours[i];
    ignored_git += git[i].ignored;
    if (ours[i] == git[i].ignored) {
      ++agree;
      continue;
    }
    const Pattern* mine = OurDecider(patterns, Split(w.files[i]));
    bool mine_divergent = false;
    if (mine != nullptr) {
      // Find the line that produced it: same directory, same printed form.
      std::string dir;
      // Rebuilds the directory from its parts: {"src", "lib"} gives "src/lib", and an empty domain
      // gives the root's "".
      for (const auto& d : mine->domain()) dir = Join(dir, d);
      for (const auto& [index, file_lines] : w.ignore_files) {
        if (w.dirs[index].path != dir) continue;
        for (const auto& line : file_lines) {
          if (!line.divergent) continue;
          // The domain given here plays no part in the comparison; the directory was already
          // matched above.
          const Pattern p = vrex::gitignore::ParsePattern(line.text, std::vector<std::string>{"."});
          mine_divergent |= p.pattern() == mine->pattern() && p.inclusion() == mine->inclusion();
        }
      }
    }
    // The check for an empty source must come first: without a deciding line the number is empty
    // too, and std::stoi would throw.
    const bool git_divergent =
        !git[i].source.empty() && divergent[{git[i].source, std::stoi(git[i].line)}];
    // Tested before re-inclusion, so a path that fits both reasons is counted once, under this
    // one.
    if (mine_divergent || git_divergent) {
      ++reasons["a line the two rule sets read differently"];
    } else if (mine != nullptr && mine->inclusion() && git[i].ignored &&
               InIgnoredDirectory(matcher, Split(w.files[i]))) {
      ++reasons["re-included inside an ignored directory (git can't)"];
    } else {
      ++reasons["unexplained"];
      // Keeps ten paths as samples, while the count above covers them all.
      if (unexplained.size() < 10) unexplained.push_back(w.files[i]);
    }
  }

  const double n = static_cast<double>(w.files.size());
  const double our_rate = n / Median(our_times), git_rate = n / Median(git_times);
  std::printf(
      "tree: %zu files in %zu directories, %d patterns (%d read differently on purpose) "
      "in %zu ignore files\n",
      w.files.size(), w.dirs.size(), lines, divergent_lines, w.ignore_files.size());
  std::printf("ignored: ours %zu, git %zu\n", ignored_ours, ignored_git);
  std::printf("agreement: %zu of %zu paths (%.2f%%)\n", agree, w.files.size(), 100.0 * agree / n);
  std::size_t explained = 0;
  for (const auto& [reason, count] : reasons) {
    std::printf("  differ: %zu, %s\n", count, reason.c_str());
    // Has to be the same text as the key used when counting, or unexplained paths would pass as
    // explained.
    if (reason != "unexplained") explained += count;
  }
  // Leaves out the expected differences. With 1,000 explained and 99 unexplained of 100,000 paths,
  // 98,901 agree out of 99,000, which prints as 99.90%.
  const std::size_t coincide = w.files.size() - explained;
  std::printf("agreement where the rules coincide: %zu of %zu paths (%.2f%%)\n", agree, coincide,
              100.0 * static_cast<double>(agree) / static_cast<double>(coincide));
  for (const auto& path : unexplained) std::printf("    unexplained: %s\n", path.c_str());
  std::printf("ReadPatterns + Matcher: %.3f s median of %d (reading %.3f s), %.0f files/s\n",
              Median(our_times), kOurRuns, Median(read_times), our_rate);
  std::printf("git check-ignore:       %.3f s median of %d, %.0f files/s\n", Median(git_times),
              kGitRuns, git_rate);
  fs::remove_all(base);
  // Above 1 means that ours answered more files per second.
  std::printf("matcher: speed ratio %.2f\n", our_rate / git_rate);
  return 0;
}
