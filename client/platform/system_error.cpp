#include "client/platform/system_error.h"

namespace vrex::platform {

std::string ShownErrorText(std::string_view system_message) {
  std::string text(system_message);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.')) {
    text.pop_back();
  }
  // Changes ASCII capitals only; the lead byte of a UTF-8 character stays.
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] += 'a' - 'A';
  return text;
}

std::string SystemErrorText(int code) {
  return ShownErrorText(SystemMessage(code));
}

std::string SystemErrorText(const std::error_code& error) {
  return ShownErrorText(error.message());
}

Error PathError(std::string_view op, std::string_view path, int code) {
  return SystemFail(std::string(op) + " " + std::string(path) + ": " + SystemErrorText(code), code);
}

Error PathError(std::string_view op, std::string_view path, const std::error_code& error) {
  return SystemFail(std::string(op) + " " + std::string(path) + ": " + SystemErrorText(error),
                    error.value());
}

Error PathErrorInSystemWords(std::string_view op, std::string_view path, int code) {
  return SystemFail(std::string(op) + " " + std::string(path) + ": " + SystemMessage(code), code);
}

}  // namespace vrex::platform
