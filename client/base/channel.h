#pragma once
// A bounded, thread-safe queue between one task that produces values and one that consumes them,
// with an end: the producer closes it when nothing more will come.
//
//   Channel<std::string> texts(1);
//   std::thread reader([&] { while (auto text = texts.Receive()) use(*text); });
//   texts.Send("a");   // waits while the channel is full
//   texts.Close();     // the reader gets what is left, then the end
//   reader.join();
#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace vrex {

template <class T>
class Channel {
 public:
  // Room for `capacity` values (at least one). A sender that found the channel full waits until
  // no more than `resumeAt` values are left (at most capacity - 1; by default as soon as there is
  // room). A lower level lets a fast producer and a slow consumer take turns in batches instead
  // of waking each other for every value.
  explicit Channel(size_t capacity = 1, std::optional<size_t> resumeAt = std::nullopt)
      : capacity_(std::max<size_t>(capacity, 1)),
        resume_at_(std::min(resumeAt.value_or(capacity_ - 1), capacity_ - 1)) {}
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  // Puts `value` in, waiting while the channel is full. Gives false, and drops the value, when
  // the channel is closed (before or while waiting). `wake` false: a receiver waiting for a
  // value is not woken for this one, because the sender sends again right away (or calls Wake);
  // many values then cost one wake-up. A sender about to wait for room wakes it all the same.
  bool Send(T value, bool wake = true) {
    std::unique_lock lock(mutex_);
    if (values_.size() >= capacity_) {
      not_empty_.notify_one();
      ++senders_waiting_;
      not_full_.wait(lock, [&] { return closed_ || values_.size() <= resume_at_; });
      --senders_waiting_;
    }
    if (closed_) return false;
    values_.push_back(std::move(value));
    if (wake) not_empty_.notify_one();
    return true;
  }

  // Wakes a receiver waiting while values sent without waking it are there.
  void Wake() {
    std::lock_guard lock(mutex_);
    not_empty_.notify_one();
  }

  // The oldest value, waiting while the channel is empty; std::nullopt once it is closed and
  // every value sent before the closing has been taken.
  std::optional<T> Receive() {
    std::unique_lock lock(mutex_);
    not_empty_.wait(lock, [&] { return closed_ || !values_.empty(); });
    if (values_.empty()) return std::nullopt;
    T value = std::move(values_.front());
    values_.pop_front();
    if (senders_waiting_ > 0 && values_.size() <= resume_at_) not_full_.notify_one();
    return value;
  }

  // True while a sender waits for room: from the moment it found the channel full until it woke.
  bool SenderWaiting() {
    std::lock_guard lock(mutex_);
    return senders_waiting_ > 0;
  }

  // Nothing more will be sent; wakes every waiting sender and receiver. Idempotent.
  void Close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    not_full_.notify_all();
    not_empty_.notify_all();
  }

 private:
  const size_t capacity_;
  const size_t resume_at_;
  size_t senders_waiting_ = 0;
  std::mutex mutex_;
  std::condition_variable not_full_;
  std::condition_variable not_empty_;
  std::deque<T> values_;
  bool closed_ = false;
};

}  // namespace vrex
