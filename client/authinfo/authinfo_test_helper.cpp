// Plays another client process in the login-record tests.
//   churn <id> <times>   <times> times: save a record of its own, then read the record afresh
//                        (as a new process would) and check that it is whole: some process's
//                        complete record, never a mix or a part. Prints "torn: ..." and ends
//                        with status 1 at the first bad read.
#include <iostream>
#include <string>

#include "client/authinfo/authinfo.h"
#include "protocol/front.pb.h"

namespace {

using namespace vrex;

// Records of different lengths, so that a read racing a write would see a mix or a part.
std::string TokenFor(long id, long i) {
  return "tok-" + std::to_string(id) + "-" + std::to_string(i) + "-" +
         std::string(static_cast<size_t>((id * 97 + i * 31) % 4000), 'x');
}

int Churn(long id, long times) {
  for (long i = 0; i < times; ++i) {
    std::string token = TokenFor(id, i);
    ::protocol::LoginResponse response;
    response.set_token(token);
    response.mutable_restrictions()->set_max_number_of_uploadable_source_files(token.size());
    response.mutable_restrictions()->set_max_total_size_of_uploadable_dataset_files(token.size() *
                                                                                    3);
    Status saved = authinfo::SaveAuthInfo("h:" + token, "CERT<&>" + token, "UTF-8", &response);
    if (!saved) {
      std::cout << "save failed: " << saved.error().message() << std::endl;
      return 1;
    }
    const authinfo::LoadedAuthInfo stored = authinfo::LoadAuthInfo();
    auto loaded = stored.Record();
    if (!loaded) {
      std::cout << "torn: " << loaded.error().message() << std::endl;
      return 1;
    }
    const authinfo::AuthInfo* info = *loaded;
    std::string t = authinfo::GetToken(info);
    if (authinfo::GetServerAddress(info) != "h:" + t ||
        authinfo::GetCertificate(info) != "CERT<&>" + t ||
        authinfo::GetMaxNumberOfUploadableSourceFiles(info) != t.size() ||
        authinfo::GetMaxTotalSizeOfUploadableDatasetFiles(info) != t.size() * 3) {
      std::cout << "torn: record of token " << t.substr(0, 20) << " does not hold together"
                << std::endl;
      return 1;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string command = argc > 1 ? argv[1] : "";
  if (command == "churn" && argc == 4) return Churn(std::stol(argv[2]), std::stol(argv[3]));
  std::cerr << "usage: authinfo_test_helper churn <id> <times>\n";
  return 2;
}
