/*
 * Turns a login record into one JSON object and back. Encoding is written by hand, field by field,
 * so the key order and the escaping are fixed here; decoding leaves the parsing to the JSON
 * library and hands each member to ReadMember, which picks the field and its reader by key. One
 * bad member refuses the whole record. The certificate travels as base64 in both directions, the
 * other texts as plain JSON strings. Whether a record counts as logged in is a separate test, so a
 * cleared record still decodes without error.
 */
#include "client/authinfo/record_format.h"

#include <nlohmann/json.hpp>
#include <sstream>

#include "client/base/utf8.h"
#include "client/util/base64.h"
#include "client/util/json_keys.h"

namespace vrex::authinfo {
namespace {

using Json = nlohmann::ordered_json;

// A JSON string that is safe to embed anywhere: HTML-significant characters and the two
// JavaScript line separators are escaped, and bytes that are not UTF-8 become U+FFFD.
void AppendString(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  // The loop head has no step: `i` moves by one for ASCII and by a whole sequence otherwise.
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      // Advanced before the switch, because its cases leave with `continue`, which starts the next
      // round of the for loop.
      ++i;
      switch (c) {
        case '"':
          out += "\\\"";
          continue;
        case '\\':
          out += "\\\\";
          continue;
        case '\n':
          out += "\\n";
          continue;
        case '\r':
          out += "\\r";
          continue;
        case '\t':
          out += "\\t";
          continue;
        case '\b':
          out += "\\b";
          continue;
        case '\f':
          out += "\\f";
          continue;
        default:
          break;
      }
      if (c < 0x20 || c == '<' || c == '>' || c == '&') {
        out += "\\u00";
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
      } else {
        out.push_back(static_cast<char>(c));
      }
      continue;
    }
    const auto [cp, length] = utf8::ReadOrReplace(s, i);
    // The byte here is 0x80 or above, and a valid sequence that starts so has at least two bytes.
    // Length 1 therefore means a bad byte, and only that byte is replaced.
    if (length == 1) {
      out += "\\ufffd";
    } else if (cp == 0x2028 || cp == 0x2029) {
      out += cp == 0x2028 ? "\\u2028" : "\\u2029";
    } else {
      out.append(s.substr(i, length));
    }
    i += length;
  }
  out.push_back('"');
}

void AppendText(std::string& out, const std::optional<std::string>& v) {
  if (v) {
    AppendString(out, *v);
  } else {
    out += "null";
  }
}

void AppendNumber(std::string& out, const std::optional<uint64_t>& v) {
  out += v ? std::to_string(*v) : std::string("null");
}

// Null succeeds and leaves the field absent; false means a wrong type, and the field is then
// untouched.
bool ReadText(const Json& v, std::optional<std::string>& field) {
  if (v.is_null()) {
    field.reset();
    return true;
  }
  if (!v.is_string()) return false;
  field = v.get<std::string>();
  return true;
}

bool ReadBytes(const Json& v, std::optional<std::string>& field) {
  if (v.is_null()) {
    field.reset();
    return true;
  }
  if (!v.is_string()) return false;
  std::optional<std::string> bytes = util::Base64Decode(v.get<std::string>());
  if (!bytes) return false;
  field = std::move(bytes);
  return true;
}

// Only a plain non-negative integer literal within 64 bits (no fraction, exponent or sign).
bool ReadNumber(const Json& v, std::optional<uint64_t>& field) {
  if (v.is_null()) {
    field.reset();
    return true;
  }
  // The parser keeps -1 as a signed number and 1.0 as floating point, and a literal above
  // 18446744073709551615 becomes floating point too, so none of them is rounded or wrapped into a
  // limit.
  if (!v.is_number_unsigned()) return false;
  field = v.get<uint64_t>();
  return true;
}

// Letter case is ignored, so "token" and "TOKEN" are two members for one field. Members come in
// file order, and the later one wins.
bool ReadMember(const std::string& key, const Json& v, AuthInfo& info) {
  using util::KeyEquals;
  if (KeyEquals(key, "serverAddress")) return ReadText(v, info.ServerAddress);
  if (KeyEquals(key, "certificate")) return ReadBytes(v, info.Certificate);
  if (KeyEquals(key, "token")) return ReadText(v, info.Token);
  if (KeyEquals(key, "encoding")) return ReadText(v, info.Encoding);
  if (KeyEquals(key, "sizeOfUploadableFileChunk"))
    return ReadNumber(v, info.SizeOfUploadableFileChunk);
  if (KeyEquals(key, "maxNumberOfUploadableSourceFiles")) {
    return ReadNumber(v, info.MaxNumberOfUploadableSourceFiles);
  }
  if (KeyEquals(key, "maxTotalSizeOfUploadableSourceFiles")) {
    return ReadNumber(v, info.MaxTotalSizeOfUploadableSourceFiles);
  }
  if (KeyEquals(key, "maxTotalSizeOfUploadableDatasetFiles")) {
    return ReadNumber(v, info.MaxTotalSizeOfUploadableDatasetFiles);
  }
  return false;  // not a record key
}

}  // namespace

std::string EncodeAuthInfo(const AuthInfo& info) {
  std::string out = "{\"serverAddress\":";
  AppendText(out, info.ServerAddress);
  out += ",\"certificate\":";
  if (info.Certificate) {
    // Base64 keeps the certificate exact, whereas AppendString alone would replace bytes that are
    // not UTF-8.
    AppendString(out, util::Base64Encode(*info.Certificate));
  } else {
    out += "null";
  }
  out += ",\"token\":";
  AppendText(out, info.Token);
  out += ",\"encoding\":";
  AppendText(out, info.Encoding);
  out += ",\"sizeOfUploadableFileChunk\":";
  AppendNumber(out, info.SizeOfUploadableFileChunk);
  out += ",\"maxNumberOfUploadableSourceFiles\":";
  AppendNumber(out, info.MaxNumberOfUploadableSourceFiles);
  out += ",\"maxTotalSizeOfUploadableSourceFiles\":";
  AppendNumber(out, info.MaxTotalSizeOfUploadableSourceFiles);
  out += ",\"maxTotalSizeOfUploadableDatasetFiles\":";
  AppendNumber(out, info.MaxTotalSizeOfUploadableDatasetFiles);
  out += "}";
  return out;
}

Result<AuthInfo> DecodeAuthInfo(std::string_view bytes) {
  const Error malformed("malformed login record");
  Json value;
  {
    // Reading from a stream stops after the first value and leaves the rest unread.
    std::istringstream in{std::string(bytes)};
    // Empty or cut-off input throws here as well, and becomes the same error as any other
    // malformed record.
    try {
      in >> value;
    } catch (const nlohmann::json::exception&) {
      return malformed;
    }
  }
  AuthInfo info;
  if (value.is_null()) return info;
  if (!value.is_object()) return malformed;
  for (const auto& [key, v] : value.items()) {
    if (!ReadMember(key, v, info)) return malformed;
  }
  return info;
}

// The limits don't count: a record with all four texts and zero limits is logged in.
bool IsLoggedIn(const AuthInfo& info) {
  auto filled = [](const std::optional<std::string>& v) { return v && !v->empty(); };
  return filled(info.ServerAddress) && filled(info.Certificate) && filled(info.Token) &&
         filled(info.Encoding);
}

}  // namespace vrex::authinfo
