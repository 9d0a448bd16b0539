#pragma once
// The file format of the stored login record: one JSON object on one line.
#include <string>
#include <string_view>

#include "client/authinfo/authinfo.h"
#include "client/base/result.h"

namespace vrex::authinfo {

// The record as one line of JSON without the final line feed: keys in field order, no blanks,
// "<", ">" and "&" escaped, the certificate in standard padded base64, absent fields as null.
std::string EncodeAuthInfo(const AuthInfo& info);

// Reads the first JSON value of `bytes` (anything after it is ignored). Keys match the field
// names regardless of letter case; null leaves a field absent; an unknown key or a value of the
// wrong type (a certificate that is not base64 included) fails. Top-level null gives an empty
// record. Whether the fields are present is the caller's concern.
Result<AuthInfo> DecodeAuthInfo(std::string_view bytes);

// True when server address, certificate, token and encoding are all present and non-empty.
bool IsLoggedIn(const AuthInfo& info);

}  // namespace vrex::authinfo
