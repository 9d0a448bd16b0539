#include "client/platform/interrupt.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "client/platform/exit_cleanup.h"
#include "tests/support/process.h"
#include "tests/support/waiting_thread.h"

namespace vrex::platform {
namespace {

void Interrupt() {
  ::kill(::getpid(), SIGINT);
}

TEST(InterruptTest, WithoutAWatchCtrlCEndsWithStatusTwoAndNoMessage) {
  EXPECT_EXIT(
      {
        InstallInterruptHandler();
        Interrupt();
        for (;;) ::pause();
      },
      ::testing::ExitedWithCode(2), "^$");
}

TEST(InterruptTest, AfterTheLastWatchEndsCtrlCEndsTheProcessAgain) {
  EXPECT_EXIT(
      {
        { Result<InterruptWatch> watch = InterruptWatch::Start(); }
        Interrupt();
        for (;;) ::pause();
      },
      ::testing::ExitedWithCode(2), "^$");
}

TEST(InterruptTest, EveryLiveWatchSeesTheInterrupt) {
  Result<InterruptWatch> first = InterruptWatch::Start();
  Result<InterruptWatch> second = InterruptWatch::Start();
  ASSERT_TRUE(first.ok() && second.ok());
  Interrupt();
  EXPECT_TRUE(first->Wait());
  EXPECT_TRUE(second->Wait());
  EXPECT_TRUE(first->Wait());  // the answer stays
}

TEST(InterruptTest, StopFromAnotherThreadEndsTheWait) {
  Result<InterruptWatch> watch = InterruptWatch::Start();
  ASSERT_TRUE(watch.ok()) << watch.error().message();
  std::atomic<int> answer{-1};
  testing::WaitingThread waiter([&] { answer = watch->Wait(); });
  EXPECT_TRUE(waiter.Blocked());
  watch->Stop();
  waiter.Join();
  EXPECT_EQ(answer, 0);
  Interrupt();  // after the answer: still reported to the live watch, which keeps its answer
  EXPECT_FALSE(watch->Wait());
}

TEST(InterruptTest, AnInterruptWhileWaitingWakesTheWaiter) {
  Result<InterruptWatch> watch = InterruptWatch::Start();
  ASSERT_TRUE(watch.ok()) << watch.error().message();
  std::atomic<int> answer{-1};
  testing::WaitingThread waiter([&] { answer = watch->Wait(); });
  EXPECT_TRUE(waiter.Blocked());
  Interrupt();
  waiter.Join();
  EXPECT_EQ(answer, 1);
}

// With no descriptor left for its pipe, a watch is an error for the call to return.
TEST(InterruptTest, OutOfDescriptorsStartingAWatchIsAnError) {
  EXPECT_EXIT(
      {
        rlimit few;
        few.rlim_cur = few.rlim_max = 64;
        ::setrlimit(RLIMIT_NOFILE, &few);
        while (::open("/dev/null", O_RDONLY | O_CLOEXEC) >= 0) {
        }
        Result<InterruptWatch> watch = InterruptWatch::Start();
        if (watch) ::_exit(3);
        std::fputs(watch.error().message().c_str(), stderr);
        ::_exit(4);
      },
      ::testing::ExitedWithCode(4), "^pipe: too many open files$");
}

// A stop (SIGTERM), a closed terminal (SIGHUP) and Ctrl-C while nothing watches end the process as
// they would, after the files kept for removal are gone; a file forgotten again stays.
TEST(InterruptTest, ASignalThatEndsTheProcessRemovesItsFilesFirst) {
  // Each in a process of its own (forked: this one never sets the clean-up up).
  for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(signal);
    vrex::testing::TempDir dir;
    const std::filesystem::path kept = dir.path() / "kept", forgotten = dir.path() / "forgotten";
    auto body = [&] {
      InstallInterruptHandler();
      std::ofstream(kept).put('k');
      std::ofstream(forgotten).put('f');
      RemovedAtExit removed(kept);
      { RemovedAtExit dropped(forgotten); }
      ::kill(::getpid(), signal);
      for (;;) ::pause();
    };
    if (signal == SIGINT) {
      EXPECT_EXIT(body(), ::testing::ExitedWithCode(2), "^$");
    } else {
      EXPECT_EXIT(body(), ::testing::KilledBySignal(signal), "^$");
    }
    EXPECT_FALSE(std::filesystem::exists(kept));
    EXPECT_TRUE(std::filesystem::exists(forgotten));
  }
}

TEST(InterruptTest, ASignalIgnoredFromTheStartStaysIgnored) {
  vrex::testing::TempDir dir;
  const std::filesystem::path kept = dir.path() / "kept";
  EXPECT_EXIT(
      {
        ::signal(SIGHUP, SIG_IGN);  // as nohup starts it
        std::ofstream(kept).put('k');
        RemovedAtExit removed(kept);
        ::kill(::getpid(), SIGHUP);
        ::_exit(std::filesystem::exists(kept) ? 3 : 4);
      },
      ::testing::ExitedWithCode(3), "^$");
}

}  // namespace
}  // namespace vrex::platform
