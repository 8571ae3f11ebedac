#pragma once
// The clock skews of the hosts this process talks to, one per host and shared by every client of
// that host. On a machine whose clock is off, the first answer from a host teaches every client
// of the host, so the fresh clients built for each account and region are not each rejected once.

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "aws/retry/clock_skew.h"

namespace tv::aws {

class ClockSkewTable {
 public:
  // The skew of `host` (an endpoint's scheme://host[:port]); the reference stays valid for the
  // table's lifetime.
  ClockSkew& forHost(const std::string& host);

 private:
  std::mutex mutex_;
  std::map<std::string, std::unique_ptr<ClockSkew>, std::less<>> by_host_;
};

// The process-wide table; never destroyed, so clients released at exit can still use it.
std::shared_ptr<ClockSkewTable> processClockSkews();

}  // namespace tv::aws
