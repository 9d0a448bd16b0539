#include "client/cmd/login/login.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "client/authinfo/authinfo.h"
#include "client/authinfo/default_certificate.h"
#include "client/cmd/login/login_input.h"
#include "client/logger/logger.h"
#include "client/platform/console.h"
#include "client/platform/system_error.h"
#include "client/rpc/service.h"
#include "client/updater/platform_text.h"
#include "client/version/build_values.h"
#include "protocol/front.pb.h"

namespace vrex::cmd {
namespace {

constexpr const char* kLoginLongDescription = R"text(Login
  Path registration for Linux, macOS and Windows Subsystem Linux (Optional)
    If you register the path of vrex, then you can call the client anywhere.

    $ vi ~/.bashrc

    .....
    export PATH=$PATH:[The path of vrex]

    :wq

    $ source ~/.bashrc

  Login
    For Linux or macOS
      vrex login

    For Windows Command prompt
      vrex login -e CP949

    For Windows Subsystem Linux
      vrex.exe login -u 'YourID' -p 'YourPassword'
      (It is recommended to use quote '~~' for your ID and password because of the whitespace or special characters.))text";

// Where the parser stores the option values; read only by the runner, never stored.
struct LoginOptions {
  std::string teamname;
  std::string username;
  std::string password;
  std::string certfile;
  std::string encoding;
};

PreconfiguredServer Preconfigured() {
  return {build::kPreconfHost, build::kPreconfPort};
}

Result<std::string> ReadWholeFile(const std::string& path) {
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, Closer> file(std::fopen(path.c_str(), "rb"));
  if (!file) return platform::PathError("open", path, errno);
  std::string content;
  char buffer[8192];
  for (;;) {
    size_t n = std::fread(buffer, 1, sizeof buffer, file.get());
    content.append(buffer, n);
    if (n < sizeof buffer) break;
  }
  if (std::ferror(file.get())) return platform::PathError("read", path, errno);
  return content;
}

// The certificate trusted for `address`: the built-in one for the preconfigured address unless a
// file is named, otherwise the named file. Fails when there is none.
Result<std::string> ChooseCertificate(const std::string& address, const std::string& certfile) {
  if (certfile.empty()) {
    if (IsPreconfiguredAddress(address, Preconfigured())) {
      return authinfo::GetDefaultCertificateContent(address);
    }
    return Fail("need to specify the certificate file");
  }
  return ReadWholeFile(certfile);
}

Status RunLogin(rpc::Service& service, const LoginOptions& options,
                const std::vector<std::string>& args) {
  auto address = ChooseServerAddress(args, Preconfigured());
  if (!address.ok()) return address.error();
  Result<std::string> certificate = ChooseCertificate(*address, options.certfile);
  if (!certificate) return certificate.error();
  const auto encoding = CanonicalEncoding(options.encoding);
  if (!encoding) return Fail("invalid encoding option: " + options.encoding);

  logger::Info("connecting to ", *address);

  // The editor's errors (interrupt, end of input) end the command with their text.
  platform::LineEditor editor(std::string(build::kPromptPrefix) + "Username: ");
  std::string username = options.username;
  if (username.empty()) {
    Result<std::string> line = editor.ReadLine();
    if (!line) return line.error();
    username = std::move(*line);
  }
  if (IsBlank(username)) return Fail("empty username is not allowed");

  std::string password = options.password;
  if (password.empty()) {
    editor.SetPrompt(std::string(build::kPromptPrefix) + "Password: ");
    Result<std::string> line = editor.ReadMasked('*');
    if (!line) return line.error();
    password = std::move(*line);
  }
  if (password.empty()) return Fail("empty password is not allowed");

  // From here on a failed login leaves the user logged out.
  if (Status cleared = authinfo::ClearAuthInfo(); !cleared) return cleared.error();

  protocol::LoginRequest request;
  request.set_revision(std::string(build::kRevision));
  request.set_platform(std::string(updater::kPlatform));
  request.set_username(username);
  request.set_password(password);
  request.set_effective_username(options.teamname);
  const Result<protocol::LoginResponse> response = service.Login(*address, *certificate, request);
  if (!response) return response.error();

  logger::Info(response->msg());

  return authinfo::SaveAuthInfo(*address, *certificate, *encoding, &*response);
}

}  // namespace

void RegisterLogin(cli::Command& root, const cmdhelper::Invocation& invocation) {
  auto options = std::make_shared<LoginOptions>();
  auto command =
      std::make_unique<cli::Command>("login [options] [HOST:PORT]", "Login",
                                     [&service = invocation.service, options](
                                         cli::Command&, const std::vector<std::string>& args) {
                                       return RunLogin(service, *options, args);
                                     });
  command->SetLong(kLoginLongDescription);
  cli::OptionSet& set = command->Options();
  if (build::kTeamnameOption) set.AddString(&options->teamname, "teamname", "t", "", "teamname");
  set.AddString(&options->username, "username", "u", "", "username");
  set.AddString(&options->password, "password", "p", "", "password");
  // The preconfigured server comes with its certificate; other servers need a file.
  if (build::kPreconfCertificate.empty()) {
    set.AddString(&options->certfile, "certfile", "c", "", "certificate file");
  }
  set.AddString(&options->encoding, "encoding", "e", "UTF-8",
                "character encoding (available options: CP949, UTF-8)")
      .value_choices = {"CP949", "UTF-8"};
  root.AddCommand(std::move(command));
}

}  // namespace vrex::cmd
