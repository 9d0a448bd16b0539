/*
 * Builds the version report from the values fixed at build time and from the target macros, then
 * writes it to standard output. Print() gets its whole text from Text(), so both give the same
 * bytes.
 */
#include "client/version/version.h"

#include <cstdio>
#include <iostream>

#include "client/platform/system.h"
#include "client/version/build_values.h"

namespace vrex::version {
namespace {

#if defined(__x86_64__) || defined(_M_X64)
constexpr const char* kArch = "amd64";
#elif defined(__aarch64__) || defined(_M_ARM64)
constexpr const char* kArch = "arm64";
#else
#error "unknown target architecture"
#endif

constexpr std::string_view kSystem = platform::kSystemName;

}  // namespace

std::string Text() {
  std::string text;
  text += "Built: " + std::string(build::kBuildTime) + "\n";
  text += std::string(build::kCompiler) + "\n";
  text += "Arch: " + std::string(kArch) + "\n";
  text += "OS: " + std::string(kSystem) + "\n";
  text +=
      "Revision: " + std::string(build::kRevision) + " " + std::string(build::kTreeState) + "\n";
  text += "Preconfigured connection:";
  // Host and port count only as a pair; with either one empty, the line ends at its colon.
  if (!build::kPreconfHost.empty() && !build::kPreconfPort.empty()) {
    text += " " + std::string(build::kPreconfHost) + ":" + std::string(build::kPreconfPort);
  }
  text += "\n";
  return text;
}

void Print() {
  std::string text = Text();
  // Both buffers are emptied first, so earlier output stays ahead of this text.
  std::cout.flush();
  std::fflush(stdout);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace vrex::version
