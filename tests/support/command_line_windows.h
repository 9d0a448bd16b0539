#pragma once
// Windows only: an argument list as the one command line a Windows program gets, quoted so that
// its C runtime (CommandLineToArgvW's rules) splits it into the same arguments again.
#include <string>
#include <vector>

namespace vrex::testing {

std::wstring WideFromUtf8(const std::string& utf8);
std::wstring CommandLine(const std::vector<std::string>& argv);

}  // namespace vrex::testing
