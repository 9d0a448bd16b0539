// The ignore-file reader and the matcher on any text: the input is an ignore file's text, then
// (after the first NUL byte) a "/"-separated path to match against its patterns, as a file and
// as a directory.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "client/gitignore/matcher.h"
#include "client/gitignore/pattern.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t nul = input.find('\0');
  std::string_view text = input.substr(0, nul);
  std::string_view path = nul == std::string_view::npos ? "a/b.py" : input.substr(nul + 1);

  const std::vector<std::string> dir = {"src", "sub"};
  auto patterns = vrex::gitignore::parsePatterns(text, dir);
  (void)vrex::gitignore::SprintPatterns(patterns);
  vrex::gitignore::Matcher matcher = vrex::gitignore::NewMatcher(std::move(patterns));

  std::vector<std::string> elements = {"src", "sub"};
  for (size_t start = 0; start <= path.size();) {
    size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    elements.emplace_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  (void)matcher.Match(elements, false);
  (void)matcher.Match(elements, true);
  return 0;
}
