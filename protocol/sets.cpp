#include "protocol/sets.h"

#include <algorithm>

#include "client/logger/logger.h"

namespace vrex::protocol {

std::vector<uint8_t> SetUint8::GetAllAsSortedSlice() const {
  std::vector<uint8_t> out;
  for (size_t v = 0; v < elements_.size(); ++v) {
    if (elements_.test(v)) out.push_back(static_cast<uint8_t>(v));
  }
  return out;
}

std::vector<std::string> SetString::GetAllAsSortedSlice() const {
  std::vector<std::string> out(elements_.begin(), elements_.end());
  std::sort(out.begin(), out.end());  // std::string compares byte-wise (char_traits<char>)
  return out;
}

SetUint8 NewSetUint8(const std::vector<uint8_t>& values) {
  SetUint8 set;
  for (uint8_t v : values) {
    if (set.elements_.test(v)) logger::InternalError("duplicated value in SetUint8");
    set.elements_.set(v);
  }
  return set;
}

SetString NewSetString(const std::vector<std::string>& values) {
  SetString set;
  for (const std::string& v : values) {
    if (!set.elements_.insert(v).second) logger::InternalError("duplicated value in SetString");
  }
  return set;
}

}  // namespace vrex::protocol
