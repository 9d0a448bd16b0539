// An HTTP/2 proxy in front of the service that answers in its place (an error page) or cuts the
// stream, as a user sees it: the lines the client ends with, in the stock client's words.
#include <gtest/gtest.h>

#include <nghttp2/nghttp2.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/support/fake_front.h"
#include "tests/support/logged_in.h"
#include "tests/support/tls_peer.h"

namespace vrex::testing {
namespace {

using rpc::grpc::testing::TlsPeer;
using rpc::grpc::testing::TlsPeerScript;

// What nginx answers for itself: its status, an HTML page, and the end of the stream.
TlsPeerScript ProxyPage(const std::string& status) {
  TlsPeerScript script;
  script.cert_file = (TestCerts::Dir() / "server.pem").string();
  script.key_file = (TestCerts::Dir() / "server.key").string();
  script.headers = {{":status", status}, {"content-type", "text/html"}};
  script.body = "<html><head><title>" + status + "</title></head></html>\r\n";
  script.trailers = {};
  script.answer_at_body = 1;  // as soon as the request's first bytes arrived
  return script;
}

Login LoginAt(const TlsPeer& peer) {
  Login login;
  login.address = peer.address();
  login.ca_pem = TestCerts::CaPem();
  login.dataset_limit = 64u << 20;
  return login;
}

const std::string kTooLargeNote =
    "the HTTP proxy in front of the service refused the request as too large: its administrator "
    "can raise the proxy's limit on the size of a request";

// A dataset larger than the proxy's body limit: the proxy refuses it mid-upload with 413. The
// last two lines say who refused (info) and what the stock client would say (fatal).
TEST(RefusingProxyTest, AnUploadTooLargeForTheProxyNamesTheProxyBeforeTheFatalLine) {
  TlsPeerScript script = ProxyPage("413");
  script.answer_at_body = 1 << 20;  // nginx's default client_max_body_size
  TlsPeer peer(script);
  TempDir work;
  std::filesystem::create_directories(work.path() / "ds");
  std::string data(3 << 20, '\0');  // random: compression must not shrink it below the limit
  std::mt19937 random(7);
  for (char& c : data) c = static_cast<char>(random());
  WriteFile(work.path() / "ds" / "big.bin", data);
  ProcessOptions options;
  options.cwd = work.str();
  ProcessResult r = LoggedIn(LoginAt(peer)).Run({"dataset", "push", "mnist", "ds"}, options);
  EXPECT_EQ(r.status, 1) << r.err;
  std::vector<std::string> lines = Lines(r.err);
  ASSERT_GE(lines.size(), 2u) << r.err;
  const std::string status =
      "rpc error: code = Unknown desc = Request Entity Too Large: HTTP status code 413; "
      "transport: received the unexpected content-type \"text/html\"";
  EXPECT_NE(lines[lines.size() - 2].find(Logged("info", kTooLargeNote)), std::string::npos)
      << r.err;
  // Refused while sending, the send's own error; refused once all was sent, the answer's.
  const std::string& fatal = lines.back();
  EXPECT_TRUE(fatal.find(Logged("fatal", status)) != std::string::npos ||
              fatal.find(Logged("fatal", "file upload failed: " + status)) != std::string::npos)
      << r.err;
}

// Refusals and cuts that are not about size: the stock client's words, and no word of the
// proxy's size limit.
TEST(RefusingProxyTest, OtherRefusalsAndResetsAreWordedAsTheStockClientWordsThem) {
  const struct {
    TlsPeerScript script;
    std::string fatal;
  } cases[] = {
      {ProxyPage("502"),
       "execute interactive failed: rpc error: code = Unavailable desc = Bad Gateway: HTTP status "
       "code 502; transport: received the unexpected content-type \"text/html\""},
      {ProxyPage("503"),
       "execute interactive failed: rpc error: code = Unavailable desc = Service Unavailable: "
       "HTTP status code 503; transport: received the unexpected content-type \"text/html\""},
      {[] {
         TlsPeerScript s = ProxyPage("200");
         s.reset_code = NGHTTP2_PROTOCOL_ERROR;  // nginx, after its read timeout
         return s;
       }(),
       "execute interactive failed: rpc error: code = Internal desc = stream terminated by "
       "RST_STREAM with error code: PROTOCOL_ERROR"},
  };
  for (const auto& c : cases) {
    TlsPeer peer(c.script);
    ProcessResult r = LoggedIn(LoginAt(peer)).Run({"ps"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "");
    std::vector<std::string> lines = Lines(r.err);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find(Logged("fatal", c.fatal)), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("refused the request as too large"), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace vrex::testing
