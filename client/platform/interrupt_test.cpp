/*
 * Sends a real SIGINT to the test's own process and checks both outcomes: exit status 2 while no
 * watch is alive, delivery to the live watches otherwise. The exit cases run in a death-test
 * child, so the test runner survives them.
 */
#include "client/platform/interrupt.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>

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

// The inner braces end the watch before the signal is sent, so its slot is free again and the
// handler finds nobody to deliver to.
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
  // Starts at -1 so that neither answer, 0 for stopped or 1 for interrupted, can be mistaken for a
  // wait that never returned.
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

}  // namespace
}  // namespace vrex::platform
