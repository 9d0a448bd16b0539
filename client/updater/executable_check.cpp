#include "client/updater/executable_check.h"

#include <cstdint>
#include <optional>
#include <string>

#include "client/platform/system.h"
#include "client/updater/platform_text.h"

namespace vrex::updater {
namespace {

// Little-endian fields at an offset the caller has checked to lie inside the file.
uint64_t Le(std::string_view b, size_t at, int bytes) {
  uint64_t v = 0;
  // Starts at the highest byte: 3e 00 gives 0, then 0x3e, which is 62. Without the unsigned cast,
  // a byte of 0x80 or more could be sign-extended and set all the bits above it.
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
  return v;
}

// Whether [offset, offset + count * size) lies inside a file of `length` bytes, without overflow.
bool Inside(uint64_t offset, uint64_t count, uint64_t size, uint64_t length) {
  if (offset > length) return false;
  // Dividing avoids the overflow that count * size could have, and the test above keeps the
  // subtraction from wrapping. For offset 64, size 56 and length 200, 136 / 56 is 2, so two
  // entries fit and three don't.
  if (size != 0 && count > (length - offset) / size) return false;
  return true;
}

// Whether the dynamic section's flags (DT_FLAGS_1) mark the file as a position-independent
// executable (DF_1_PIE).
bool PieFlag(std::string_view dynamic) {
  constexpr size_t kEntry = 16;
  // Each entry is an 8-byte tag and an 8-byte value; an incomplete one at the end is ignored.
  for (size_t at = 0; at + kEntry <= dynamic.size(); at += kEntry) {
    const uint64_t tag = Le(dynamic, at, 8);
    if (tag == 0) break;  // DT_NULL
    if (tag == 0x6ffffffb) return (Le(dynamic, at + 8, 8) & 0x08000000) != 0;
  }
  return false;
}

}  // namespace

Status CheckElfX86_64(std::string_view f) {
  constexpr size_t kHeaderSize = 64;
  // The literal is split because E is a hex digit and would otherwise be taken into the \x7f
  // escape.
  if (f.size() < 4 || f.substr(0, 4) !=
                          "\x7f"
                          "ELF")
    return Fail("not an ELF file");
  // From here on the fixed header fields, the last of which ends at byte 62, can be read without
  // further tests.
  if (f.size() < kHeaderSize) return Fail("truncated ELF header");
  if (f[4] != 2) return Fail("not a 64-bit ELF file");
  if (f[5] != 1) return Fail("not a little-endian ELF file");
  const uint64_t type = Le(f, 16, 2);
  if (type != 2 && type != 3) return Fail("not an executable ELF file");         // ET_EXEC, ET_DYN
  if (Le(f, 18, 2) != 62) return Fail("built for another machine than x86-64");  // EM_X86_64

  const uint64_t phoff = Le(f, 32, 8), shoff = Le(f, 40, 8);
  const uint64_t phentsize = Le(f, 54, 2), phnum = Le(f, 56, 2);
  const uint64_t shentsize = Le(f, 58, 2), shnum = Le(f, 60, 2);
  // 56 bytes is the size of a 64-bit program header. Larger entries are accepted, since the loop
  // below steps by the size the file gives.
  if (phnum == 0 || phentsize < 56) return Fail("no program headers");
  if (!Inside(phoff, phnum, phentsize, f.size())) return Fail("truncated program headers");
  // An offset of 0 means that the file has no section headers, which running it doesn't need.
  if (shoff != 0 && !Inside(shoff, shnum, shentsize, f.size())) {
    return Fail("truncated section headers");
  }
  bool interpreter = false;
  std::optional<std::string_view> dynamic;
  for (uint64_t i = 0; i < phnum; ++i) {
    const size_t ph = static_cast<size_t>(phoff + i * phentsize);
    // This is the segment's size in the file, not in memory, so zero-filled data that takes no
    // room in the file doesn't count as truncated.
    const uint64_t kind = Le(f, ph, 4), offset = Le(f, ph + 8, 8), size = Le(f, ph + 32, 8);
    if (kind == 3) interpreter = true;  // PT_INTERP
    if (kind != 1 && kind != 2) continue;
    if (!Inside(offset, 1, size, f.size())) {
      return Fail(kind == 1 ? "truncated loaded segment" : "truncated dynamic section");
    }
    if (kind == 2) dynamic = f.substr(offset, size);  // PT_DYNAMIC
  }
  // A shared library is position-independent too, but has no entry to run: an executable either
  // names its program interpreter or, linked statically, says that it is one.
  if (type == 3 && !interpreter && !(dynamic && PieFlag(*dynamic))) {
    return Fail("a shared library, not an executable");
  }
  return Ok();
}

Status CheckPeAmd64(std::string_view f) {
  // The 0x40 bytes cover the 4-byte field at 0x3c, which says where the PE header starts.
  if (f.size() < 0x40 || f.substr(0, 2) != "MZ") return Fail("not a PE file");
  const uint64_t pe = Le(f, 0x3c, 4);
  constexpr uint64_t kFileHeader = 4 + 20;
  // The range is tested first because substr throws when its start is past the end. The explicit
  // length of 4 keeps the two zero bytes in the comparison.
  if (!Inside(pe, 1, kFileHeader, f.size()) || f.substr(pe, 4) != std::string_view("PE\0\0", 4)) {
    return Fail("not a PE file");
  }
  const uint64_t machine = Le(f, pe + 4, 2), sections = Le(f, pe + 6, 2);
  const uint64_t optional_size = Le(f, pe + 20, 2), characteristics = Le(f, pe + 22, 2);
  if (machine != 0x8664) return Fail("built for another machine than AMD64");
  if (!(characteristics & 0x0002) || (characteristics & 0x2000)) {
    return Fail("not an executable image");  // IMAGE_FILE_EXECUTABLE_IMAGE, not IMAGE_FILE_DLL
  }
  const uint64_t optional = pe + kFileHeader;
  // At least 2 bytes are needed for the magic number read next.
  if (optional_size < 2 || !Inside(optional, 1, optional_size, f.size())) {
    return Fail("truncated optional header");
  }
  if (Le(f, optional, 2) != 0x20b) return Fail("not a PE32+ image");
  // The section table follows the optional header directly, so its place depends on the size the
  // file header gives.
  const uint64_t table = optional + optional_size;
  constexpr uint64_t kSectionHeader = 40;
  if (!Inside(table, sections, kSectionHeader, f.size())) return Fail("truncated section table");
  for (uint64_t i = 0; i < sections; ++i) {
    const size_t s = static_cast<size_t>(table + i * kSectionHeader);
    // The offset and size of the section's bytes in the file; a section with both at 0, such as
    // uninitialized data, passes.
    if (!Inside(Le(f, s + 20, 4), 1, Le(f, s + 16, 4), f.size())) {
      return Fail("truncated section");
    }
  }
  return Ok();
}

Status CheckExecutableForThisPlatform(std::string_view file) {
  Status checked = platform::kWindows ? CheckPeAmd64(file) : CheckElfX86_64(file);
  if (!checked) {
    return Fail("the new client is not a " + std::string(kPlatform) +
                " executable: " + checked.error().message());
  }
  return Ok();
}

}  // namespace vrex::updater
