#include "client/util/size_text.h"

#include <gtest/gtest.h>

namespace vrex::util {
namespace {

TEST(SizeTextTest, Examples) {
  const struct {
    uint64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0 B"},
      {9, "9 B"},
      {10, "10 B"},
      {1023, "1023 B"},
      {1024, "1.0 KiB"},
      {1536, "1.5 KiB"},
      {10239, "10 KiB"},  // 9.999 KiB rounds up to 10.0 and so loses its decimal
      {10240, "10 KiB"},
      {1048575, "1024 KiB"},
      {1048576, "1.0 MiB"},
      {10380902, "9.9 MiB"},
      {1073741824, "1.0 GiB"},
      {1099511627776ULL, "1.0 TiB"},
      {1125899906842624ULL, "1.0 PiB"},
      {1152921504606846976ULL, "1.0 EiB"},
      {18446744073709551615ULL, "16 EiB"},
      // Whole figures: an exact half goes to the even neighbour.
      {10752, "10 KiB"},  // 10.5
      {11776, "12 KiB"},  // 11.5
      {11161, "11 KiB"},  // 10.9 -> 11
  };
  for (const auto& c : cases) EXPECT_EQ(SizeText(c.bytes), c.text) << c.bytes;
}

}  // namespace
}  // namespace vrex::util
