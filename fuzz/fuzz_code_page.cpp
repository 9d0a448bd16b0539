// The code page 949 conversions on any bytes: decoding never fails and gives valid UTF-8, and
// text that decoded without a replacement character encodes back to the same bytes, also when
// the UTF-8 arrives in two pieces cut anywhere (the second piece gets the first one's held-back
// tail).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "client/base/utf8.h"
#include "client/characterencoding/characterencoding.h"

namespace {

bool ValidUtf8(std::string_view text, bool* replaced) {
  for (size_t at = 0; at < text.size();) {
    vrex::utf8::Char c = vrex::utf8::Read(text, at);
    if (c.kind != vrex::utf8::Char::Kind::kValid) return false;
    if (c.code_point == vrex::utf8::kReplacementCharacter) *replaced = true;
    at += c.length;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::string_view cp949(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string utf8 = vrex::characterencoding::CP949ToUTF8(cp949);
  bool replaced = false;
  if (!ValidUtf8(utf8, &replaced)) std::abort();
  // Encoding refuses a character code page 949 lacks: U+FFFD is one. Every other character came
  // from code page 949, so a refusal is a fault.
  if (replaced) return 0;
  const size_t cut = utf8.empty() ? 0 : data[0] % (utf8.size() + 1);
  auto first = vrex::characterencoding::UTF8ToCP949(std::string_view(utf8).substr(0, cut));
  if (!first) std::abort();
  auto second = vrex::characterencoding::UTF8ToCP949(first->rest + utf8.substr(cut));
  if (!second) std::abort();
  if (!second->rest.empty()) std::abort();
  if (first->converted + second->converted != cp949) std::abort();
  return 0;
}
