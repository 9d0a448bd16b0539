// The portable half of output_tree.h: which names are plain. The system calls are in
// output_tree_linux.cpp and output_tree_windows.cpp.
#include "client/platform/output_tree.h"

#include "client/platform/output_tree_internal.h"

namespace vrex::platform {
bool output_tree_system::PlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(kNotInAPlainName) == std::string::npos;
}

}  // namespace vrex::platform
