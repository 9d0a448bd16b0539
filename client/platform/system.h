#pragma once
// What the system the client is built for is, as constants: code outside the OS layer chooses
// with them (a plain condition the compiler folds) rather than a test of the preprocessor.
#include <string_view>

namespace vrex::platform {

#if defined(_WIN32)
inline constexpr bool kWindows = true;
inline constexpr std::string_view kSystemName = "windows";
// The separator of the paths the system gives and the client shows.
inline constexpr char kPathSeparator = '\\';
#elif defined(__linux__)
inline constexpr bool kWindows = false;
inline constexpr std::string_view kSystemName = "linux";
inline constexpr char kPathSeparator = '/';
#else
#error "unknown target system"
#endif

}  // namespace vrex::platform
