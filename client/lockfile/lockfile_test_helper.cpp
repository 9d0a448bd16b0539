// Plays another client process in the lock tests. Commands (all on the login-directory lock):
//   hold <gate file>       take the lock, print "locked", hold it until <gate file> exists (a
//                          minute at most), print "released <steady clock ns>" just before
//                          releasing it
//   lock <interval ms>     take the lock once and release it; print "locked" or "error: <text>"
//   count <file> <times>   <times> times: take the lock, add 1 to the number in <file>, release
// and, touching no lock, as a process whose id the tests write into lock files:
//   sleep                  run until killed
//   exit                   end at once with status 0
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "client/lockfile/lockfile.h"
#include "client/platform/arguments.h"

namespace {

using namespace vrex;
using std::chrono::milliseconds;

int Fail(const Error& e) {
  std::cout << "error: " << e.message() << std::endl;
  return 1;
}

int Hold(const std::string& gate) {
  auto lock = lockfile::NewAndLock(lockfile::PurposeLoginDirectory, milliseconds(10));
  if (!lock) return Fail(lock.error());
  std::cout << "locked" << std::endl;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!std::ifstream(gate) && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(milliseconds(5));
  }
  auto now = std::chrono::steady_clock::now().time_since_epoch();
  std::cout << "released " << std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()
            << std::endl;
  Status released = lock->Unlock();
  return released ? 0 : Fail(released.error());
}

int LockOnce(long interval_ms) {
  auto lock = lockfile::NewAndLock(lockfile::PurposeLoginDirectory, milliseconds(interval_ms));
  if (!lock) return Fail(lock.error());
  std::cout << "locked" << std::endl;
  Status released = lock->Unlock();
  return released ? 0 : Fail(released.error());
}

int Count(const std::string& file, long times) {
  for (long i = 0; i < times; ++i) {
    auto lock = lockfile::NewAndLockScoped(lockfile::PurposeLoginDirectory, milliseconds(1));
    if (!lock) return Fail(lock.error());
    long value = 0;
    std::ifstream(file) >> value;
    std::ofstream(file, std::ios::trunc) << value + 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  platform::PrepareStandardStreams();  // line ends as written, not CR LF
  std::string command = argc > 1 ? argv[1] : "";
  if (command == "sleep" && argc == 2) {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  }
  if (command == "exit" && argc == 2) return 0;
  if (command == "hold" && argc == 3) return Hold(argv[2]);
  if (command == "lock" && argc == 3) return LockOnce(std::stol(argv[2]));
  if (command == "count" && argc == 4) return Count(argv[2], std::stol(argv[3]));
  std::cerr << "usage: lockfile_test_helper hold <gate file> | lock <interval ms> | count <file> "
               "<times> | "
               "sleep | exit\n";
  return 2;
}
