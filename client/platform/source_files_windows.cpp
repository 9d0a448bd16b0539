#include <windows.h>

#include <string>

#include "client/platform/source_files.h"

namespace vrex::platform {
namespace {

std::wstring Wide(const std::string& text) {
  if (text.empty()) return {};
  int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string Narrow(const wchar_t* text) {
  int n = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n > 0 ? n - 1 : 0), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
}

Error SystemError(std::string_view op, const std::string& path, DWORD code) {
  wchar_t* text = nullptr;
  ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string reason = text != nullptr ? Narrow(text) : "error " + std::to_string(code);
  if (text != nullptr) ::LocalFree(text);
  while (!reason.empty() &&
         (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.')) {
    reason.pop_back();
  }
  return Error(std::string(op) + " " + path + ": " + reason, static_cast<int>(code));
}

// Reparse points (symbolic links, junctions) are never followed.
EntryInfo InfoOf(DWORD attributes, DWORD size_high, DWORD size_low) {
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return {EntryType::kOther, 0};
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return {EntryType::kDirectory, 0};
  if (attributes & FILE_ATTRIBUTE_DEVICE) return {EntryType::kOther, 0};
  return {EntryType::kRegular, (static_cast<uint64_t>(size_high) << 32) | size_low};
}

}  // namespace

Result<EntryInfo> Lstat(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data)) {
    return SystemError("lstat", path, ::GetLastError());
  }
  return InfoOf(data.dwFileAttributes, data.nFileSizeHigh, data.nFileSizeLow);
}

Result<std::vector<DirectoryEntry>> ListDirectory(const std::string& path) {
  WIN32_FIND_DATAW data;
  HANDLE find = ::FindFirstFileExW(Wide(path + "\\*").c_str(), FindExInfoBasic, &data,
                                   FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) return SystemError("open", path, ::GetLastError());
  std::vector<DirectoryEntry> entries;
  do {
    std::string name = Narrow(data.cFileName);
    if (name == "." || name == "..") continue;
    entries.push_back(
        {std::move(name), InfoOf(data.dwFileAttributes, data.nFileSizeHigh, data.nFileSizeLow)});
  } while (::FindNextFileW(find, &data));
  DWORD last = ::GetLastError();
  ::FindClose(find);
  if (last != ERROR_NO_MORE_FILES) return SystemError("readdirent", path, last);
  return entries;
}

Result<InputFile> InputFile::Open(const std::string& path) {
  HANDLE h = ::CreateFileW(Wide(path).c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) return SystemError("open", path, ::GetLastError());
  return InputFile(reinterpret_cast<intptr_t>(h), path);
}

InputFile::InputFile(InputFile&& other) noexcept
    : handle_(other.handle_), path_(std::move(other.path_)) {
  other.handle_ = -1;
}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = other.handle_;
    path_ = std::move(other.path_);
    other.handle_ = -1;
  }
  return *this;
}

InputFile::~InputFile() {
  Close();
}

void InputFile::Close() {
  if (handle_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = -1;
}

Result<size_t> InputFile::Read(char* data, size_t size) {
  DWORD want = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  DWORD got = 0;
  if (!::ReadFile(reinterpret_cast<HANDLE>(handle_), data, want, &got, nullptr)) {
    return SystemError("read", path_, ::GetLastError());
  }
  return static_cast<size_t>(got);
}

}  // namespace vrex::platform
