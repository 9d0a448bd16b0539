/*
 * Builds and logs the lines that open and close a whole transfer. Both builders get the count and
 * its noun from CountText, which asks FilesWord for the word, and the Log functions pass the
 * finished line to logger::Info. No state is kept between calls.
 */
#include "client/rpc/transfer/progress/transfer_lines.h"

#include <algorithm>
#include <limits>

#include "client/logger/logger.h"
#include "client/rpc/transfer/progress/duration_text.h"
#include "client/util/size_text.h"
#include "client/util/text.h"

namespace vrex::rpc::transfer {
namespace {

std::string CountText(uint64_t number) {
  return std::to_string(number) + " " + FilesWord(number);
}

}  // namespace

std::string FilesWord(uint64_t number) {
  // A count beyond the signed range is still many files.
  const uint64_t most = std::numeric_limits<int64_t>::max();
  // The cap has to come before the cast: UINT64_MAX cast directly would become -1, no longer a
  // large count. The word is all that is taken from the capped value; CountText prints the full
  // number.
  return util::Pluralization(static_cast<int64_t>(std::min(number, most)), "file", "files");
}

std::string TransferStartLine(std::string_view label, uint64_t number, uint64_t size) {
  return std::string(label) + " - " + CountText(number) + " " + util::SizeText(size) + " - start";
}

std::string TransferDoneLine(std::string_view label, uint64_t number, uint64_t size,
                             std::chrono::milliseconds elapsed) {
  return std::string(label) + " - " + CountText(number) + " " + util::SizeText(size) + " " +
         DurationText(elapsed) + " - done";
}

void LogTransferStart(std::string_view label, uint64_t number, uint64_t size) {
  logger::Info(TransferStartLine(label, number, size));
}

void LogTransferDone(std::string_view label, uint64_t number, uint64_t size,
                     std::chrono::milliseconds elapsed) {
  logger::Info(TransferDoneLine(label, number, size, elapsed));
}

}  // namespace vrex::rpc::transfer
