#pragma once
// Steps and scenarios of the fake Front service (tests/fake_front/README.md) as the process-level
// tests of the Linux and the Windows client build them.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vrex::testing {

// "가" and "각" in UTF-8 and in code page 949: text for the console encodings both ways.
inline const std::string kUtf8 = "\xea\xb0\x80\xea\xb0\x81";
inline const std::string kCp949 = "\xb0\xa1\xb0\xa2";

// A "send" step of an ExecuteResponse carrying `bytes` (any bytes: also a character cut in two).
nlohmann::json Output(const std::string& bytes);
// ExecuteInteractive and Internal both answer with `steps`.
std::string Answering(const nlohmann::json& steps);

// A "file" step: `text` sent as the file `name`, in pieces of `chunk` bytes (0: the service's
// own piece size).
nlohmann::json File(const std::string& name, const std::string& text, int chunk = 0);
// DownloadFiles answers with `steps`.
std::string Downloading(const std::vector<nlohmann::json>& steps);

// UploadDataset answers with `steps`.
std::string Pushing(const nlohmann::json& steps);

// Login accepts "alice" with any password, answering "Welcome, alice" with `token` and upload
// limits of 1 MiB pieces, 1000 source files, 1 GiB of sources and 5 GiB of dataset; everyone else
// is refused with "invalid username or password".
std::string AcceptingAlice(const std::string& token);

}  // namespace vrex::testing
