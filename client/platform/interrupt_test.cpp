#include "client/platform/interrupt.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "client/platform/process.h"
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
        { InterruptWatch watch; }
        Interrupt();
        for (;;) ::pause();
      },
      ::testing::ExitedWithCode(2), "^$");
}

TEST(InterruptTest, EveryLiveWatchSeesTheInterrupt) {
  InterruptWatch first;
  InterruptWatch second;
  Interrupt();
  EXPECT_TRUE(first.Wait());
  EXPECT_TRUE(second.Wait());
  EXPECT_TRUE(first.Wait());  // the answer stays
}

TEST(InterruptTest, StopFromAnotherThreadEndsTheWait) {
  InterruptWatch watch;
  std::atomic<int> answer{-1};
  testing::WaitingThread waiter([&] { answer = watch.Wait(); });
  EXPECT_TRUE(waiter.Blocked());
  watch.Stop();
  waiter.Join();
  EXPECT_EQ(answer, 0);
  Interrupt();  // after the answer: still reported to the live watch, which keeps its answer
  EXPECT_FALSE(watch.Wait());
}

TEST(InterruptTest, AnInterruptWhileWaitingWakesTheWaiter) {
  InterruptWatch watch;
  std::atomic<int> answer{-1};
  testing::WaitingThread waiter([&] { answer = watch.Wait(); });
  EXPECT_TRUE(waiter.Blocked());
  Interrupt();
  waiter.Join();
  EXPECT_EQ(answer, 1);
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
