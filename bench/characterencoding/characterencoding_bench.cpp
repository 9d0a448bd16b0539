// UTF8ToCP949 against the C library's iconv ("CP949") on two kinds of streamed output: log lines
// that are mostly ASCII, and Korean prose.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstdlib>
#include <string>

#include "client/characterencoding/characterencoding.h"

namespace {

// Appends whole units until the text holds at least `size` bytes, so it can run over by less than
// one unit but never cuts a multi-byte character. `unit` must not be empty, or the loop would not
// end.
std::string Repeat(const std::string& unit, std::size_t size) {
  std::string out;
  while (out.size() < size) out += unit;
  return out;
}

const std::string kLog = Repeat(
    "epoch 3/10 step 1200 \xEC\x86\x90\xEC\x8B\xA4 0.1234 \xEC\xA0\x95\xED\x99\x95\xEB\x8F\x84 "
    "98.5% lr=0.001 elapsed 00:12:34\n",
    16 * 1024);
const std::string kHangul = Repeat(
    "\xED\x95\x99\xEC\x8A\xB5\xEC\x9D\xB4 \xEB\x81\x9D\xEB\x82\xAC\xEC\x8A\xB5\xEB\x8B\x88\xEB\x8B"
    "\xA4. \xEA\xB2\xB0\xEA\xB3\xBC\xEB\xA5\xBC \xED\x99\x95\xEC\x9D\xB8\xED\x95\x98\xEC\x84\xB8"
    "\xEC\x9A\x94.\n",
    16 * 1024);

void Ours(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    auto r = vrex::characterencoding::UTF8ToCP949(text);
    benchmark::DoNotOptimize(r);
  }
  // Both sides count UTF-8 input bytes, so their rates compare directly.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void Iconv(benchmark::State& state, const std::string& text) {
  iconv_t cd = iconv_open("CP949", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    state.SkipWithError("no CP949 converter");
    return;
  }
  std::string in = text;
  for (auto _ : state) {
    // Input length is enough room: ASCII stays one byte and a Hangul syllable shrinks from three
    // bytes to two.
    std::string out(text.size(), '\0');  // the same single allocation as ours
    char* in_ptr = in.data();
    char* out_ptr = out.data();
    size_t in_left = in.size(), out_left = out.size();
    // Puts the reused descriptor back in its initial state before each conversion.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // iconv advances both pointers and lowers both counts. Any failure aborts, so a partial
    // conversion is never timed as a full one.
    if (iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) == static_cast<size_t>(-1)) std::abort();
    // out_left is the unused tail of the buffer.
    out.resize(out.size() - out_left);
    benchmark::DoNotOptimize(out);
  }
  iconv_close(cd);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

BENCHMARK_CAPTURE(Ours, log, kLog);
BENCHMARK_CAPTURE(Iconv, log, kLog);
BENCHMARK_CAPTURE(Ours, hangul, kHangul);
BENCHMARK_CAPTURE(Iconv, hangul, kHangul);

}  // namespace

BENCHMARK_MAIN();
