#include "client/base/channel.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/support/waiting_thread.h"

namespace vrex {
namespace {

TEST(ChannelTest, DeliversEverythingInOrderThenTheEnd) {
  Channel<int> channel(1);
  std::thread producer([&] {
    for (int i = 0; i < 1000; ++i) EXPECT_TRUE(channel.Send(i));
    channel.Close();
  });
  std::vector<int> received;
  while (auto value = channel.Receive()) received.push_back(*value);
  producer.join();
  ASSERT_EQ(received.size(), 1000u);
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(received[i], i);
}

TEST(ChannelTest, ValuesSentBeforeTheCloseAreStillReceived) {
  Channel<std::string> channel(2);
  ASSERT_TRUE(channel.Send("a"));
  ASSERT_TRUE(channel.Send(""));
  channel.Close();
  channel.Close();
  EXPECT_FALSE(channel.Send("late"));
  EXPECT_EQ(channel.Receive(), std::optional<std::string>("a"));
  EXPECT_EQ(channel.Receive(), std::optional<std::string>(""));
  EXPECT_EQ(channel.Receive(), std::nullopt);
}

// A reader that went away closes the channel: a writer waiting for room must not hang.
TEST(ChannelTest, CloseReleasesWaitingSendersAndReceivers) {
  Channel<std::string> full(1);
  ASSERT_TRUE(full.Send("taken place"));
  testing::WaitingThread sender([&] { EXPECT_FALSE(full.Send("waits")); });
  Channel<std::string> empty(1);
  testing::WaitingThread receiver([&] { EXPECT_EQ(empty.Receive(), std::nullopt); });
  // Both really wait before the closes.
  EXPECT_TRUE(sender.Blocked());
  EXPECT_TRUE(receiver.Blocked());
  full.Close();
  empty.Close();
  sender.Join();
  receiver.Join();
}

// With a resume level, a producer that filled the channel sleeps until the consumer has taken it
// down to that level, then sends again: one wake for a batch of values, and nothing lost.
TEST(ChannelTest, AFullChannelTakesItsSenderBackAtTheResumeLevel) {
  Channel<int> channel(4, 1);
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(channel.Send(i));
  testing::WaitingThread sender([&] { EXPECT_TRUE(channel.Send(4)); });
  ASSERT_TRUE(sender.Blocked());
  EXPECT_EQ(channel.Receive(), 0);
  EXPECT_EQ(channel.Receive(), 1);
  EXPECT_TRUE(sender.Blocked());  // two values left: above the level
  EXPECT_EQ(channel.Receive(), 2);
  sender.Join();
  EXPECT_EQ(channel.Receive(), 3);
  EXPECT_EQ(channel.Receive(), 4);
}

// Values sent without waking the receiver still reach it once the sender has to wait for room.
TEST(ChannelTest, QuietValuesReachAWaitingReceiverWhenTheSenderWaits) {
  Channel<int> channel(2);
  std::vector<int> received;
  testing::WaitingThread receiver([&] {
    for (int i = 0; i < 3; ++i) received.push_back(channel.Receive().value_or(-1));
  });
  ASSERT_TRUE(receiver.Blocked());
  ASSERT_TRUE(channel.Send(0, /*wake=*/false));
  ASSERT_TRUE(channel.Send(1, /*wake=*/false));
  ASSERT_TRUE(channel.Send(2));  // full: wakes the receiver before it waits
  receiver.Join();
  EXPECT_EQ(received, (std::vector<int>{0, 1, 2}));
}

}  // namespace
}  // namespace vrex
