/*
 * Compares two names byte by byte after folding A to Z to lower case; bytes outside that range
 * must match exactly.
 */
#include "client/util/json_keys.h"

namespace vrex::util {
namespace {

char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool KeyEquals(std::string_view key, std::string_view field) {
  if (key.size() != field.size()) return false;
  for (size_t i = 0; i < key.size(); ++i) {
    if (Lower(key[i]) != Lower(field[i])) return false;
  }
  return true;
}

}  // namespace vrex::util
