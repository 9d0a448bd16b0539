/*
 * Feeds the format checks a real ELF file, this test binary itself, and a PE image built by hand,
 * then spoils one header field or cuts the end and compares the exact error text. Put and Get
 * write and read header fields at fixed offsets, and each table case patches its own copy, so one
 * case can't disturb the next. The ELF cases need the tests themselves to be built for x86-64
 * Linux.
 */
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

// Stores the low byte first: 0x8664 in two bytes becomes 64 86. The range must already lie inside
// `b`, which never grows here.
void Put(std::string& b, size_t at, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<char>(value >> (8 * i));
}

// Reads from the highest byte down. Without the unsigned cast a byte such as 0xff would
// sign-extend and set all the bits above it.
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
  // Forty bytes keep the ELF magic but not the whole 64-byte header, hence an error other than the
  // empty file's. The section header table is expected at the very end of this binary, so losing
  // one byte truncates it.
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
    // Type 1 is a loaded segment. Its offset plus its size in the file gives its end: 0x2000 and
    // 0x300 end at 0x2300. The size in memory may be larger and says nothing about the file.
    if (Get(elf, ph, 4) == 1)
      loaded_end = std::max(loaded_end, Get(elf, ph + 8, 8) + Get(elf, ph + 32, 8));
  }
  // With 0 the subtraction below would wrap round and substr would return the whole file, uncut.
  ASSERT_GT(loaded_end, 0u);
  Status cut = CheckElfX86_64(elf.substr(0, loaded_end - 1));
  ASSERT_FALSE(cut.ok());
  EXPECT_EQ(cut.error().message(), "truncated loaded segment");
}

// The offset of the first program header of `kind` in `elf`.
size_t ProgramHeader(const std::string& elf, uint64_t kind) {
  const uint64_t phoff = Get(elf, 32, 8), phentsize = Get(elf, 54, 2), phnum = Get(elf, 56, 2);
  for (uint64_t i = 0; i < phnum; ++i) {
    if (Get(elf, phoff + i * phentsize, 4) == kind) return phoff + i * phentsize;
  }
  return std::string::npos;
}

// `elf` without its program interpreter (the header made PT_NULL), as a static PIE or a shared
// library has none; and, when `pie` is false, without the PIE flag either.
std::string WithoutInterpreter(std::string elf, bool pie) {
  // `elf` must have both an interpreter and a dynamic header: ProgramHeader gives npos for a
  // missing one, and the accesses here would go out of range. The test asserts both first.
  Put(elf, ProgramHeader(elf, 3), 0, 4);
  if (!pie) {
    const size_t dynamic = ProgramHeader(elf, 2);
    const uint64_t offset = Get(elf, dynamic + 8, 8), size = Get(elf, dynamic + 32, 8);
    // Dynamic entries are 16 bytes, a tag and then its value, so the loop stops before a partial
    // last entry. Only the PIE bit is cleared; other flags stay.
    for (uint64_t at = offset; at + 16 <= offset + size; at += 16) {
      if (Get(elf, at, 8) == 0x6ffffffb) Put(elf, at + 8, Get(elf, at + 8, 8) & ~0x08000000ull, 8);
    }
  }
  return elf;
}

std::string FileOrEmpty(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(ExecutableCheckTest, PositionIndependentOnlyWhenItCanRun) {
  const std::string elf = OwnExecutable();
  // A PIE and a shared library both carry type 3, so the type alone can't decide; the cases below
  // vary what else tells them apart.
  ASSERT_EQ(Get(elf, 16, 2), 3u) << "this test program is expected to be a PIE";
  ASSERT_NE(ProgramHeader(elf, 3), std::string::npos);
  ASSERT_NE(ProgramHeader(elf, 2), std::string::npos);
  std::string fixed = elf;
  Put(fixed, 16, 2, 2);
  std::vector<Case> cases = {
      {"with an interpreter", elf, ""},
      {"fixed-address", fixed, ""},
      {"static, with the PIE flag", WithoutInterpreter(elf, true), ""},
      {"no interpreter, no PIE flag", WithoutInterpreter(elf, false),
       "a shared library, not an executable"},
  };
  // A real library: it loads, but has nothing to run.
  const std::string libz = FileOrEmpty("/lib/x86_64-linux-gnu/libz.so.1");
  if (!libz.empty()) cases.push_back({"libz.so.1", libz, "a shared library, not an executable"});
  Expect(CheckElfX86_64, cases);
}

// The smallest PE32+ image the check looks at: headers and one section of 512 bytes.
std::string Pe() {
  std::string b(0x400, '\0');
  b[0] = 'M';
  b[1] = 'Z';
  Put(b, 0x3c, 0x80, 4);
  // The length is given because a string made from the bare literal would end at its first NUL.
  b.replace(0x80, 4, std::string("PE\0\0", 4));
  Put(b, 0x84, 0x8664, 2);  // machine
  Put(b, 0x86, 1, 2);       // sections
  Put(b, 0x94, 0xf0, 2);    // optional header size
  Put(b, 0x96, 0x0022, 2);  // executable, large-address aware
  Put(b, 0x98, 0x20b, 2);   // PE32+
  // The section table follows the optional header: 0x80 + 4 for the signature + 20 for the file
  // header = 0x98, and 0xf0 more gives 0x188.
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
  // The intact section ends at 0x200 + 0x200 = 0x400, exactly the file's size. Moved to 0x300 it
  // would end at 0x500, and in the file cut to 0x300 bytes its second half is gone.
  Expect(CheckPeAmd64,
         {
             {"image", pe, ""},
             {"ELF", OwnExecutable(), "not a PE file"},
             {"no PE signature", with(0x80, 0, 4), "not a PE file"},
             {"header offset outside", with(0x3c, 0x10000, 4), "not a PE file"},
             {"x86", with(0x84, 0x14c, 2), "built for another machine than AMD64"},
             {"DLL", with(0x96, 0x2022, 2), "not an executable image"},
             {"not marked executable", with(0x96, 0x0020, 2), "not an executable image"},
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
