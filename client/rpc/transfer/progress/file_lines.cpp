/*
 * Builds the start and done lines of a single file and logs them. The Log functions pass their
 * arguments to the matching line builder and hand its text to logger::Info, so the format can be
 * had without logging. The done line calls PercentText twice, once for the file count and once for
 * the bytes.
 */
#include "client/rpc/transfer/progress/file_lines.h"

#include <cstdio>

#include "client/logger/logger.h"
#include "client/util/size_text.h"

namespace vrex::rpc::transfer {

std::string PercentText(uint64_t done, uint64_t total) {
  // Also keeps 0 / 0, a NaN, out of the text when a transfer holds only empty files.
  if (total == 0) return "100.00%";
  const float percent = static_cast<float>(done) / static_cast<float>(total) * 100.0f;
  char text[64];
  std::snprintf(text, sizeof text, "%.2f%%", static_cast<double>(percent));
  return text;
}

std::string FileStartLine(std::string_view path, uint64_t size) {
  return std::string(path) + " " + util::SizeText(size) + " - start";
}

std::string FileDoneLine(std::string_view path, uint64_t size, uint64_t doneNumber,
                         uint64_t totalNumber, uint64_t doneSize, uint64_t totalSize) {
  return std::string(path) + " " + util::SizeText(size) + " - done (" + std::to_string(doneNumber) +
         "/" + std::to_string(totalNumber) + " " + PercentText(doneNumber, totalNumber) + ") (" +
         util::SizeText(doneSize) + "/" + util::SizeText(totalSize) + " " +
         PercentText(doneSize, totalSize) + ")";
}

void LogFileStart(std::string_view path, uint64_t size) {
  logger::Info(FileStartLine(path, size));
}

void LogFileDone(std::string_view path, uint64_t size, uint64_t doneNumber, uint64_t totalNumber,
                 uint64_t doneSize, uint64_t totalSize) {
  logger::Info(FileDoneLine(path, size, doneNumber, totalNumber, doneSize, totalSize));
}

}  // namespace vrex::rpc::transfer
