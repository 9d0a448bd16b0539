// The received-name set: every name is told apart from every other, however many there are and
// however alike they look, and a name is found again after the table has grown past it.
#include <gtest/gtest.h>

#include <string>

#include "client/rpc/transfer/download/name_set.h"

namespace vrex::rpc::transfer {
namespace {

TEST(DownloadNameSetTest, EachNameIsNewOnceAndOnlyOnce) {
  NameSet names;
  // Prefixes, extensions and an empty name are names of their own.
  for (const char* name : {"a", "ab", "a/b", "a/b/", "", "A", "a/b.txt", "a/b.tx"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(names.Insert(name));
    EXPECT_FALSE(names.Insert(name));
  }
  // Enough names to grow the table several times; each is still there afterwards.
  constexpr int kMany = 20000;
  for (int i = 0; i < kMany; ++i) {
    ASSERT_TRUE(names.Insert("d" + std::to_string(i / 1000) + "/" + std::to_string(i) + ".bin"))
        << i;
  }
  for (int i = 0; i < kMany; ++i) {
    ASSERT_FALSE(names.Insert("d" + std::to_string(i / 1000) + "/" + std::to_string(i) + ".bin"))
        << i;
  }
  EXPECT_FALSE(names.Insert("a/b"));
  EXPECT_EQ(names.size(), 8u + kMany);
}

}  // namespace
}  // namespace vrex::rpc::transfer
