#include "scanner/bounded_queue.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace tv {
namespace {

TEST(BoundedQueueTest, PopsInOrderOfPush) {
  BoundedQueue<std::string> queue(3);
  queue.push("a");
  queue.push("b");
  queue.push("c");
  EXPECT_EQ(queue.pop(), "a");
  queue.push("d");
  EXPECT_EQ(queue.pop(), "b");
  EXPECT_EQ(queue.pop(), "c");
  EXPECT_EQ(queue.pop(), "d");
}

// A full queue holds the producer back until a value is taken; a consumer waits for a value.
TEST(BoundedQueueTest, PushWaitsWhileFullAndPopWaitsWhileEmpty) {
  BoundedQueue<int> queue(1);
  std::atomic<int> pushed = 0;
  std::jthread producer([&] {
    for (int i = 0; i < 100; ++i) {
      queue.push(i);
      pushed.fetch_add(1);
    }
  });
  for (int i = 0; i < 100; ++i) {
    int value = queue.pop();
    EXPECT_EQ(value, i);
    // The capacity is one: at most the value just taken and one more have been pushed.
    EXPECT_LE(pushed.load(), i + 2);
  }
}

}  // namespace
}  // namespace tv
