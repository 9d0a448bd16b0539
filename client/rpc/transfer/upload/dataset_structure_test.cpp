// The leaderboard layout: a complete dataset passes; each departure ends with its own line.
#include "client/rpc/transfer/upload/dataset_structure.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace vrex::rpc::transfer {
namespace {

namespace fs = std::filesystem;

// A temporary directory for one case, removed with all its contents at the end of the scope. The
// counter keeps the names of several in one process apart.
class Scratch {
 public:
  Scratch() {
    path_ = fs::temp_directory_path() /
            ("vrex-layout-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + std::to_string(counter_++));
    // The seed can repeat between runs, and leftovers under the same name would count as extra
    // entries.
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~Scratch() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  static inline int counter_ = 0;
  fs::path path_;
};

// Creates missing parents and replaces earlier content, so an empty string empties an existing
// file. The stream is a temporary and closes at the end of its statement, which puts the content
// on disk before the check reads it.
void Write(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// A complete leaderboard dataset below `root`.
void MakeComplete(const fs::path& root) {
  for (const char* part : {"train", "test", "test_submit"}) {
    const std::string p = part;
    const std::string data = p == "train" ? "train_data" : "test_data";
    const std::string label = p == "train" ? "train_label" : "test_label";
    // The file lies at the fourth level: it keeps the data directory from being empty, and the
    // "complete" case shows that what is deeper passes.
    Write(root / p / data / "deep" / "deeper" / "x.png", "png");
    Write(root / p / label, "labels");
  }
  Write(root / "data_loader.py", "load");
  Write(root / "evaluation.py", "score");
}

// Each case makes one change to a complete dataset and names the whole message expected, so a
// wrong order of checks shows up as well as a wrong verdict.
TEST(DatasetStructureTest, LayoutsAndTheirMessages) {
  const struct {
    std::string name;
    std::function<void(const fs::path&)> change;
    std::string error;  // empty: accepted
  } cases[] = {
      {"complete", [](const fs::path&) {}, ""},
      {"data as a file",
       [](const fs::path& r) {
         // The directory has to go first: a file can't be written under a name that a directory
         // holds.
         fs::remove_all(r / "test" / "test_data");
         Write(r / "test" / "test_data", "rows");
       },
       ""},
      // Below the second level nothing is judged: an empty file deep inside passes.
      {"deep empty file", [](const fs::path& r) { Write(r / "train/train_data/deep/e", ""); }, ""},
      {"extra file", [](const fs::path& r) { Write(r / "README.md", "x"); },
       "invalid file: README.md"},
      {"extra directory", [](const fs::path& r) { fs::create_directories(r / "docs"); },
       "invalid directory: docs"},
      {"extra second-level file", [](const fs::path& r) { Write(r / "train/notes", "x"); },
       "invalid file: train/notes"},
      {"empty label", [](const fs::path& r) { Write(r / "train/train_label", ""); },
       "should not be an empty file: train/train_label"},
      {"empty data directory",
       [](const fs::path& r) {
         // Removing takes the nested files along, so the directory made anew has no entries.
         fs::remove_all(r / "test_submit/test_data");
         fs::create_directories(r / "test_submit/test_data");
       },
       "should not be an empty directory: test_submit/test_data"},
      {"empty data file",
       [](const fs::path& r) {
         fs::remove_all(r / "test_submit/test_data");
         Write(r / "test_submit/test_data", "");
       },
       "should not be an empty file: test_submit/test_data"},
      {"label as a directory",
       [](const fs::path& r) {
         // The directory gets an entry of its own, so its kind is the only thing wrong with it.
         fs::remove(r / "test/test_label");
         fs::create_directories(r / "test/test_label/x");
       },
       "should be a regular file: test/test_label"},
      {"evaluation as a directory",
       [](const fs::path& r) {
         // The file must go before a directory can take its name; Write then creates
         // "evaluation.py" as the parent of "x".
         fs::remove(r / "evaluation.py");
         Write(r / "evaluation.py" / "x", "x");
       },
       "should be a regular file: evaluation.py"},
      {"train as a file",
       [](const fs::path& r) {
         // This also takes away train_data and train_label, yet the wrong kind is what gets
         // reported: the walk judges entries before missing ones are looked for.
         fs::remove_all(r / "train");
         Write(r / "train", "x");
       },
       "should be a regular directory: train"},
      {"missing evaluation", [](const fs::path& r) { fs::remove(r / "evaluation.py"); },
       "file not found: evaluation.py"},
      {"missing data", [](const fs::path& r) { fs::remove_all(r / "train/train_data"); },
       "file or directory not found: train/train_data"},
      // A link is not an entry: the layout misses it.
      {"evaluation as a link",
       [](const fs::path& r) {
         // The target moves below the second level, where it isn't judged, so the link is the only
         // departure left.
         fs::rename(r / "evaluation.py", r / "train/train_data/e.py");
         fs::create_symlink(r / "train/train_data/e.py", r / "evaluation.py");
       },
       "file not found: evaluation.py"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh tree for each case, so that no change carries over to the next.
    Scratch scratch;
    const fs::path root = scratch.path() / "ds";
    MakeComplete(root);
    c.change(root);
    // Named by an absolute path and by one with several components alike.
    for (const std::string& dir : {root.string(), (scratch.path() / "." / "ds" / "").string()}) {
      // The check only reads, so both spellings of the directory meet the same tree, and the
      // message must not depend on the spelling.
      Status checked = checkDatasetStructure(dir);
      if (c.error.empty()) {
        EXPECT_TRUE(checked.ok()) << checked.error().message();
      } else {
        // ASSERT, because there is no error to read from an accepted dataset; a failure here ends
        // the whole test, later cases included.
        ASSERT_FALSE(checked.ok());
        EXPECT_EQ(checked.error().message(), c.error);
      }
    }
  }
}

}  // namespace
}  // namespace vrex::rpc::transfer
