#pragma once
// The per-file progress lines of the transfers (info level).
#include <cstdint>
#include <string>
#include <string_view>

namespace vrex::rpc::transfer {

// done ÷ total × 100 in single precision with two decimals and "%": "42.50%". A total of 0 has
// nothing left to do and reads "100.00%".
std::string PercentText(uint64_t done, uint64_t total);

// "<path> <size> - start"
std::string FileStartLine(std::string_view path, uint64_t size);

// "<path> <size> - done (<n>/<N> <p>%) (<bytes>/<total bytes> <p>%)"; sizes as SizeText.
std::string FileDoneLine(std::string_view path, uint64_t size, uint64_t doneNumber,
                         uint64_t totalNumber, uint64_t doneSize, uint64_t totalSize);

void LogFileStart(std::string_view path, uint64_t size);
void LogFileDone(std::string_view path, uint64_t size, uint64_t doneNumber, uint64_t totalNumber,
                 uint64_t doneSize, uint64_t totalSize);

}  // namespace vrex::rpc::transfer
