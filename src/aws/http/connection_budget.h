#pragma once
// How many connections the transport's cache may hold. A connection is worth keeping while its
// host is in use: the budget is, for every host used within the idle limit, the most requests
// that were in flight to it at once, so each host keeps one idle connection per request that may
// come back to it side by side, and a host that has gone quiet stops counting. A ceiling bounds
// memory and file descriptors whatever the traffic.

#include <chrono>
#include <cstddef>
#include <string>
#include <unordered_map>

namespace tv::aws {

class ConnectionBudget {
 public:
  using Clock = std::chrono::steady_clock;

  ConnectionBudget(std::chrono::seconds idleLimit, std::size_t ceiling);

  void started(const std::string& host, Clock::time_point now);
  void finished(const std::string& host, Clock::time_point now);

  // The connections worth keeping now, idle and busy together: at least one, at most the ceiling.
  std::size_t connectionsToKeep(Clock::time_point now);

 private:
  struct HostUse {
    int in_flight = 0;
    int most_in_flight = 0;
    Clock::time_point last_active{};
  };

  std::chrono::seconds idle_limit_;
  std::size_t ceiling_;
  std::unordered_map<std::string, HostUse> hosts_;
};

// The ceiling for this process: a fixed bound, lowered to half the open-file limit so that
// kept connections never crowd out the descriptors the requests in flight need.
std::size_t connectionCeilingForProcess();

}  // namespace tv::aws
