#pragma once
// The contract of every resource counter: Call counts once, GetResult copies the outcome out.

#include <cstdint>
#include <optional>
#include <string>

#include "interfaces/capacity_gauge.h"
#include "base/error.h"

namespace tv {

struct CounterResult {
  std::int64_t Count = 0;             // 0 whenever Error is set
  std::string CounterClass;           // the CloudFormation type name that identifies the counter
  std::optional<tv::Error> Error;     // the failure that ended the count, if any
  std::string PermissionSuggestion;   // the IAM actions the counter needs; empty unless Error is set
};

class Counter {
 public:
  virtual ~Counter() = default;
  virtual void Call() = 0;
  virtual CounterResult GetResult() = 0;
  // The size of what was counted, for a counter that measures it from the answers it counts
  // from (asked to by its constructor); none otherwise.
  virtual std::optional<CapacityResult> GetCapacity() { return std::nullopt; }
};

}  // namespace tv
