/*
 * Reads single fields out of a login record that may be missing, and turns the upload limits into
 * the text shown to the user. The getters pass a pointer to one AuthInfo member to TextOf or
 * NumberOf, which hold the null and absent checks in one place. The limit texts are built on the
 * getters and the print functions on the texts, so a null record prints zero limits instead of
 * failing.
 */
#include <ostream>

#include "client/authinfo/authinfo.h"
#include "client/util/size_text.h"

namespace vrex::authinfo {
namespace {

// The null test must come first, since `field` can only be applied to a real record. The text is
// returned as a copy and may outlive the record.
std::string TextOf(const AuthInfo* info, std::optional<std::string> AuthInfo::*field) {
  return info != nullptr && (info->*field).has_value() ? *(info->*field) : std::string();
}

// A stored 0 and an absent number look the same to the caller.
uint64_t NumberOf(const AuthInfo* info, std::optional<uint64_t> AuthInfo::*field) {
  return info != nullptr ? (info->*field).value_or(0) : 0;
}

}  // namespace

std::string GetServerAddress(const AuthInfo* info) {
  return TextOf(info, &AuthInfo::ServerAddress);
}
std::string GetCertificate(const AuthInfo* info) {
  return TextOf(info, &AuthInfo::Certificate);
}
std::string GetToken(const AuthInfo* info) {
  return TextOf(info, &AuthInfo::Token);
}
std::string GetEncoding(const AuthInfo* info) {
  return TextOf(info, &AuthInfo::Encoding);
}

uint64_t GetMaxSizeOfUploadableFileChunk(const AuthInfo* info) {
  return NumberOf(info, &AuthInfo::SizeOfUploadableFileChunk);
}
uint64_t GetMaxNumberOfUploadableSourceFiles(const AuthInfo* info) {
  return NumberOf(info, &AuthInfo::MaxNumberOfUploadableSourceFiles);
}
uint64_t GetMaxTotalSizeOfUploadableSourceFiles(const AuthInfo* info) {
  return NumberOf(info, &AuthInfo::MaxTotalSizeOfUploadableSourceFiles);
}
uint64_t GetMaxTotalSizeOfUploadableDatasetFiles(const AuthInfo* info) {
  return NumberOf(info, &AuthInfo::MaxTotalSizeOfUploadableDatasetFiles);
}

std::string RunLimitsText(const AuthInfo* info) {
  return "maximum number of files: " + std::to_string(GetMaxNumberOfUploadableSourceFiles(info)) +
         "\nmaximum total size of files: " +
         util::SizeText(GetMaxTotalSizeOfUploadableSourceFiles(info)) + "\n";
}

std::string DatasetPushLimitsText(const AuthInfo* info) {
  return "maximum total size of files: " +
         util::SizeText(GetMaxTotalSizeOfUploadableDatasetFiles(info)) + "\n";
}

void PrintRunLimits(std::ostream& out, const AuthInfo* info) {
  out << RunLimitsText(info) << std::flush;
}

void PrintDatasetPushLimits(std::ostream& out, const AuthInfo* info) {
  out << DatasetPushLimitsText(info) << std::flush;
}

}  // namespace vrex::authinfo
