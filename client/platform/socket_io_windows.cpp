// Winsock implementation of socket_io.h. Winsock raises no SIGPIPE, so send needs no flag.
#include <winsock2.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <string>

#include "client/platform/socket_io.h"

namespace vrex::platform {

namespace {

std::string SocketErrorText(int err) {
  char* text = nullptr;
  FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(err), 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
  std::string s = text ? text : ("error " + std::to_string(err));
  LocalFree(text);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == '.')) s.pop_back();
  if (!s.empty()) s[0] = static_cast<char>(tolower(static_cast<unsigned char>(s[0])));
  return s;
}

int Clamp(size_t size) {
  return static_cast<int>(std::min<size_t>(size, INT_MAX));
}

}  // namespace

Result<SocketTransfer> SendSome(const TcpSocket& socket, std::string_view data) {
  int n = ::send(static_cast<SOCKET>(socket.handle()), data.data(), Clamp(data.size()), 0);
  if (n >= 0) return SocketTransfer{static_cast<size_t>(n), false};
  int err = WSAGetLastError();
  if (err == WSAEWOULDBLOCK) return SocketTransfer{};
  return Error("write: " + SocketErrorText(err));
}

Result<SocketTransfer> ReceiveSome(const TcpSocket& socket, char* buffer, size_t capacity) {
  int n = ::recv(static_cast<SOCKET>(socket.handle()), buffer, Clamp(capacity), 0);
  if (n > 0) return SocketTransfer{static_cast<size_t>(n), false};
  if (n == 0) return SocketTransfer{0, true};
  int err = WSAGetLastError();
  if (err == WSAEWOULDBLOCK) return SocketTransfer{};
  return Error("read: " + SocketErrorText(err));
}

}  // namespace vrex::platform
