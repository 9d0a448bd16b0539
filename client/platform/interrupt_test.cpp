#include "client/platform/interrupt.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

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
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    watch.Stop();
  });
  EXPECT_FALSE(watch.Wait());
  stopper.join();
  Interrupt();  // after the answer: still reported to the live watch, which keeps its answer
  EXPECT_FALSE(watch.Wait());
}

TEST(InterruptTest, AnInterruptWhileWaitingWakesTheWaiter) {
  InterruptWatch watch;
  std::thread interrupter([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Interrupt();
  });
  EXPECT_TRUE(watch.Wait());
  interrupter.join();
}

}  // namespace
}  // namespace vrex::platform
