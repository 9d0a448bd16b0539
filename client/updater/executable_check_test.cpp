#include "client/updater/executable_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vrex::updater {
namespace {

// This test program: a real x86-64 ELF executable.
std::string OwnExecutable() {
  std::ifstream in("/proc/self/exe", std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void Put(std::string& b, size_t at, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<char>(value >> (8 * i));
}

uint64_t Get(const std::string& b, size_t at, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
  return v;
}

struct Case {
  std::string name;
  std::string file;
  std::string error;  // empty: accepted
};

void Expect(Status (*check)(std::string_view), const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    Status s = check(c.file);
    if (c.error.empty()) {
      EXPECT_TRUE(s.ok()) << c.name << ": " << s.error().message();
    } else {
      ASSERT_FALSE(s.ok()) << c.name;
      EXPECT_EQ(s.error().message(), c.error) << c.name;
    }
  }
}

TEST(ExecutableCheckTest, ElfForX86_64Only) {
  const std::string elf = OwnExecutable();
  ASSERT_GT(elf.size(), 4096u);
  auto with = [&](size_t at, uint64_t value, int bytes) {
    std::string b = elf;
    Put(b, at, value, bytes);
    return b;
  };
  Expect(CheckElfX86_64,
         {
             {"this program", elf, ""},
             {"a script", "#!/bin/sh\necho hi\n", "not an ELF file"},
             {"empty", "", "not an ELF file"},
             {"header cut", elf.substr(0, 40), "truncated ELF header"},
             {"32-bit", with(4, 1, 1), "not a 64-bit ELF file"},
             {"big-endian", with(5, 2, 1), "not a little-endian ELF file"},
             {"object file", with(16, 1, 2), "not an executable ELF file"},
             {"another machine", with(18, 183, 2), "built for another machine than x86-64"},
             {"no program headers", with(56, 0, 2), "no program headers"},
             {"program headers outside", with(32, elf.size(), 8), "truncated program headers"},
             {"cut before the section headers", elf.substr(0, elf.size() - 1),
              "truncated section headers"},
             {"cut in half", elf.substr(0, elf.size() / 2), "truncated section headers"},
         });
}

TEST(ExecutableCheckTest, ElfSegmentsMustBeInTheFile) {
  std::string elf = OwnExecutable();
  // No section headers, so only the loaded segments tell that the file was cut.
  Put(elf, 40, 0, 8);
  EXPECT_TRUE(CheckElfX86_64(elf).ok());
  // Cut one byte before the end of the last loaded segment (debug data may follow it).
  uint64_t loaded_end = 0;
  const uint64_t phoff = Get(elf, 32, 8), phentsize = Get(elf, 54, 2), phnum = Get(elf, 56, 2);
  for (uint64_t i = 0; i < phnum; ++i) {
    const size_t ph = phoff + i * phentsize;
    if (Get(elf, ph, 4) == 1)
      loaded_end = std::max(loaded_end, Get(elf, ph + 8, 8) + Get(elf, ph + 32, 8));
  }
  ASSERT_GT(loaded_end, 0u);
  Status cut = CheckElfX86_64(elf.substr(0, loaded_end - 1));
  ASSERT_FALSE(cut.ok());
  EXPECT_EQ(cut.error().message(), "truncated loaded segment");
}

// The smallest PE32+ image the check looks at: headers and one section of 512 bytes.
std::string Pe() {
  std::string b(0x400, '\0');
  b[0] = 'M';
  b[1] = 'Z';
  Put(b, 0x3c, 0x80, 4);
  b.replace(0x80, 4, std::string("PE\0\0", 4));
  Put(b, 0x84, 0x8664, 2);  // machine
  Put(b, 0x86, 1, 2);       // sections
  Put(b, 0x94, 0xf0, 2);    // optional header size
  Put(b, 0x96, 0x0022, 2);  // executable, large-address aware
  Put(b, 0x98, 0x20b, 2);   // PE32+
  const size_t section = 0x98 + 0xf0;
  Put(b, section + 16, 0x200, 4);  // raw size
  Put(b, section + 20, 0x200, 4);  // raw offset
  return b;
}

TEST(ExecutableCheckTest, PeForAmd64Only) {
  const std::string pe = Pe();
  auto with = [&](size_t at, uint64_t value, int bytes) {
    std::string b = pe;
    Put(b, at, value, bytes);
    return b;
  };
  Expect(CheckPeAmd64,
         {
             {"image", pe, ""},
             {"ELF", OwnExecutable(), "not a PE file"},
             {"no PE signature", with(0x80, 0, 4), "not a PE file"},
             {"header offset outside", with(0x3c, 0x10000, 4), "not a PE file"},
             {"x86", with(0x84, 0x14c, 2), "built for another machine than AMD64"},
             {"DLL", with(0x96, 0x2022, 2), "not an executable image"},
             {"PE32", with(0x98, 0x10b, 2), "not a PE32+ image"},
             {"section outside", with(0x98 + 0xf0 + 20, 0x300, 4), "truncated section"},
             {"cut", pe.substr(0, 0x300), "truncated section"},
         });
}

TEST(ExecutableCheckTest, ThisPlatformNamesWhatIsWrong) {
  EXPECT_TRUE(CheckExecutableForThisPlatform(OwnExecutable()).ok());
  Status s = CheckExecutableForThisPlatform("#!/bin/sh\n");
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message(), "the new client is not a linux amd64 executable: not an ELF file");
}

}  // namespace
}  // namespace vrex::updater
