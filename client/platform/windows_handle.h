#pragma once
// An owned Windows HANDLE, closed on every path out (Windows builds only).
#include <windows.h>

namespace vrex::platform {

class WindowsHandle {
 public:
  explicit WindowsHandle(HANDLE h = nullptr) : h_(h) {}
  ~WindowsHandle() { Close(); }
  WindowsHandle(const WindowsHandle&) = delete;
  WindowsHandle& operator=(const WindowsHandle&) = delete;

  HANDLE get() const { return h_; }
  HANDLE* out() { return &h_; }  // for calls that hand a new handle back through a pointer
  // Closes it now (nothing when there is none); false when the system refused.
  bool Close() {
    HANDLE h = h_;
    h_ = nullptr;
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return true;
    return ::CloseHandle(h) != FALSE;
  }

 private:
  HANDLE h_;
};

}  // namespace vrex::platform
