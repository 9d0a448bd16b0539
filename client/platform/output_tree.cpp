// The portable half of output_tree.h: which names are plain, and the record of the temporary
// files not yet given their final name, which the end of the process removes. The system calls
// are in output_tree_linux.cpp and output_tree_windows.cpp.
#include "client/platform/output_tree.h"

#include <set>

#include "client/platform/output_tree_internal.h"

namespace vrex::platform {
namespace {

std::mutex g_partials_mutex;
std::set<OutputFile::Impl*> g_partials;  // under g_partials_mutex

}  // namespace

bool output_tree_system::PlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(kNotInAPlainName) == std::string::npos;
}

std::unique_lock<std::mutex> output_tree_system::LockPartials() {
  return std::unique_lock<std::mutex>(g_partials_mutex);
}

void output_tree_system::RecordPartial(OutputFile::Impl* file) {
  g_partials.insert(file);
}

void output_tree_system::ForgetPartial(OutputFile::Impl* file) {
  std::lock_guard<std::mutex> lock(g_partials_mutex);
  g_partials.erase(file);
}

void output_tree_system::DiscardPartial(OutputFile::Impl* file) {
  std::lock_guard<std::mutex> lock(g_partials_mutex);
  DeleteTemporary(*file);
  g_partials.erase(file);
}

void RemovePartialFiles() {
  // Kept locked: the process is ending, and no file may be started now.
  g_partials_mutex.lock();
  for (OutputFile::Impl* partial : g_partials) output_tree_system::DeleteTemporary(*partial);
}

}  // namespace vrex::platform
