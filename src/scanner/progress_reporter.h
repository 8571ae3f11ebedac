#pragma once
// The progress counter of one sweep: one line per account and region, each ending in a carriage
// return so that on a terminal it overwrites the line before.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>

namespace tv {

// Where console text goes. The sweep writes through one of these so that tests see its bytes.
using ConsoleWriter = std::function<void(std::string_view text)>;

class progressReporter {
 public:
  progressReporter(std::int64_t count, std::int64_t total, ConsoleWriter write)
      : count_(count), total_(total), write_(std::move(write)) {}

  // Prints the line for the pair about to be scanned and moves on to the next number.
  void report();

 private:
  std::int64_t count_;  // the number of the pair about to be scanned
  std::int64_t total_;  // accounts times regions
  ConsoleWriter write_;
};

progressReporter newProgressReporter(std::size_t accountsCount, std::size_t regionsCount, ConsoleWriter write);

}  // namespace tv
