// Stands in for a newer client in the self-update tests: says how it was run and ends with the
// status the test chose (VREX_TEST_STUB_STATUS, default 0). "--version" ends with 0, as it does
// for a client that starts; with VREX_TEST_STUB_VERSION_GATE=<file> it first makes
// "<file>.waiting" and waits (a minute at most) until <file> exists, so that a test can act while
// the updating client waits for it.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--version") {
    if (const char* gate = std::getenv("VREX_TEST_STUB_VERSION_GATE")) {
      std::ofstream(std::string(gate) + ".waiting").close();
      for (int i = 0; i < 6000 && !std::filesystem::exists(gate); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    std::printf("update stub\n");
    return 0;
  }
  std::string line = "update stub ran:";
  for (int i = 1; i < argc; ++i) line += std::string(" [") + argv[i] + "]";
  const char* depth = std::getenv("VREX_UPDATE_DEPTH");
  line += std::string(" depth=") + (depth != nullptr ? depth : "none");
  std::printf("%s\n", line.c_str());
  const char* status = std::getenv("VREX_TEST_STUB_STATUS");
  return status != nullptr ? std::atoi(status) : 0;
}
