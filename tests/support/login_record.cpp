/*
 * Builds the stored login as one line of JSON by joining strings, with a token for the level
 * nested in it. Values go in without JSON escaping, so the address and encoding must hold no
 * quotes or backslashes.
 */
#include "tests/support/login_record.h"

#include <algorithm>

#include "tests/support/fake_front.h"

namespace vrex::testing {
namespace {

// Standard Base64 moved to the URL alphabet, without padding: "a" gives "YQ==", then "YQ". For
// empty text npos + 1 wraps to 0, and erase(0) does nothing.
std::string Base64Url(const std::string& bytes) {
  std::string text = Base64Encode(bytes);
  std::replace(text.begin(), text.end(), '+', '-');
  std::replace(text.begin(), text.end(), '/', '_');
  text.erase(text.find_last_not_of('=') + 1);
  return text;
}

}  // namespace

std::string TokenForLevel(int level) {
  return "h." + Base64Url(R"({"aud":"u1","eid":"alice","lvl":)" + std::to_string(level) + "}") +
         ".s";
}

std::string LoginRecord(const Login& login) {
  // Encoding the certificate keeps the PEM's line breaks out of the JSON string.
  return R"({"serverAddress":")" + login.address + R"(","certificate":")" +
         Base64Encode(login.ca_pem) + R"(","token":")" + TokenForLevel(login.level) +
         R"(","encoding":")" + login.encoding + R"(","sizeOfUploadableFileChunk":)" +
         std::to_string(login.chunk_size) + R"(,"maxNumberOfUploadableSourceFiles":)" +
         std::to_string(login.max_source_files) + R"(,"maxTotalSizeOfUploadableSourceFiles":)" +
         std::to_string(login.max_source_size) + R"(,"maxTotalSizeOfUploadableDatasetFiles":)" +
         std::to_string(login.dataset_limit) + "}\n";
}

}  // namespace vrex::testing
