#pragma once
// Values fixed when the client is built (see cmake/BuildValues.cmake). Each executable links one
// object library that defines them, so a differently configured variant needs one small compile.
#include <string_view>
#include <utility>
#include <vector>

namespace vrex::build {

extern const std::string_view kPreconfHost;         // empty: no preconfigured connection
extern const std::string_view kPreconfPort;         // "10001" in the shipped configuration
extern const std::string_view kPreconfCertificate;  // PEM text
extern const std::string_view kRevision;            // 40 lower-case hex digits
extern const std::string_view kTreeState;           // "(not-modified)" or "(modified)"
extern const std::string_view kBuildTime;           // RFC 3339 with numeric offset
extern const std::string_view kCompiler;            // tool chain label and version
extern const bool kDocLinks;
extern const std::string_view kDocBaseUrl;
extern const std::vector<std::pair<std::string_view, std::string_view>> kDocPages;
extern const std::string_view kPromptPrefix;
extern const bool kTeamnameOption;
extern const std::vector<std::string_view> kNfsDatasetHelp;

}  // namespace vrex::build
