#include "client/cmdhelper/test_support.h"

#include <stdexcept>

#include "client/authinfo/authinfo.h"
#include "client/util/base64.h"
#include "client/util/home.h"
#include "protocol/front.pb.h"
#include "tests/support/environment.h"

namespace vrex::cmdhelper::fixture {
namespace {

// JWT segments are base64url without padding, so the trailing '=' signs are dropped.
std::string Base64Url(const std::string& bytes) {
  std::string text = util::Base64Encode(bytes, util::Base64Alphabet::kUrlSafe);
  while (!text.empty() && text.back() == '=') text.pop_back();
  return text;
}

}  // namespace

std::string TokenForLevel(int level) {
  // The third segment is fixed text, not computed from the other two, so the token suits only code
  // that does not verify signatures.
  return Base64Url(R"({"alg":"HS256","typ":"JWT"})") + "." +
         Base64Url(R"({"aud":"u1","eid":"alice","lvl":)" + std::to_string(level) + "}") + ".c2ln";
}

StoredLogin::StoredLogin(int level, std::string encoding, std::string token, bool store) {
  testing::SetEnv("VREX_AUTH_DIR", util::PathToUtf8(dir_.path()));
  if (store) {
    ::protocol::LoginResponse response;
    response.set_success(true);
    response.set_token(token.empty() ? TokenForLevel(level) : token);
    if (!authinfo::SaveAuthInfo("127.0.0.1:1", "certificate", encoding, &response).ok()) {
      throw std::runtime_error("saving the test login failed");
    }
  }
  login_.emplace(Login::Load());
}

StoredLogin::~StoredLogin() {
  testing::SetEnv("VREX_AUTH_DIR", std::nullopt);
}

void ResetToDefaults(protocol::Catalog& catalog) {
  for (auto& [path, entry] : catalog) {
    for (auto& [key, flag] : entry.Flags) {
      // A cast to a type the flag does not have gives null, which the check skips; a flag type
      // absent from the list keeps its value.
      auto reset = [&]<typename F>(F* f) {
        if (f != nullptr) f->SetValue(f->GetDefaultValue());
      };
      reset(dynamic_cast<protocol::FlagBool*>(flag.get()));
      reset(dynamic_cast<protocol::FlagInt32*>(flag.get()));
      reset(dynamic_cast<protocol::FlagInt32Range*>(flag.get()));
      reset(dynamic_cast<protocol::FlagUint32*>(flag.get()));
      reset(dynamic_cast<protocol::FlagUint32Range*>(flag.get()));
      reset(dynamic_cast<protocol::FlagString*>(flag.get()));
      reset(dynamic_cast<protocol::FlagStringChoice*>(flag.get()));
      reset(dynamic_cast<protocol::FlagStringMultiple*>(flag.get()));
      reset(dynamic_cast<protocol::FlagCount*>(flag.get()));
    }
  }
}

}  // namespace vrex::cmdhelper::fixture
