#pragma once
// The lines that open and close a whole transfer (info level), labelled "sending" or
// "receiving"; the per-file lines are in file_lines.h.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace vrex::rpc::transfer {

// "file" for 0 or 1, "files" above.
std::string FilesWord(uint64_t number);

// "<label> - <number> <file|files> <size> - start"; the size as SizeText.
std::string TransferStartLine(std::string_view label, uint64_t number, uint64_t size);

// "<label> - <number> <file|files> <size> <elapsed> - done"; the time as DurationText.
std::string TransferDoneLine(std::string_view label, uint64_t number, uint64_t size,
                             std::chrono::milliseconds elapsed);

void LogTransferStart(std::string_view label, uint64_t number, uint64_t size);
void LogTransferDone(std::string_view label, uint64_t number, uint64_t size,
                     std::chrono::milliseconds elapsed);

}  // namespace vrex::rpc::transfer
