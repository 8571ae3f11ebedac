#pragma once
// The contract of every capacity gauge: Call measures the stored size of one resource type in one
// account and region once, GetResult copies the outcome out. A size that could not be had carries
// an error and no bytes: it is never reported as 0.

#include <cstdint>
#include <optional>
#include <string>

#include "base/error.h"

namespace tv {

struct CapacityResult {
  std::string ResourceType;            // the counter class whose resources were measured
  std::string Measure;                 // what the figure is: "provisioned bytes", "stored bytes", ...
  std::optional<std::int64_t> Bytes;   // absent whenever Error is set
  std::string AsOf;                    // YYYY-MM-DD of the metric for CloudWatch figures; empty otherwise
  std::optional<std::int64_t> Objects; // the number of objects, where the measure gives one (S3)
  std::optional<tv::Error> Error;      // why the size could not be had
};

class CapacityGauge {
 public:
  virtual ~CapacityGauge() = default;
  virtual void Call() = 0;
  virtual CapacityResult GetResult() = 0;
};

}  // namespace tv
