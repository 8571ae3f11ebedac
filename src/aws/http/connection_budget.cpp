/*
 * Tracks requests in flight per host and sums the hosts' peaks into the number of connections to
 * keep. Each started needs its finished, or the host counts as busy forever. Nothing here locks,
 * so callers must not use one object from several threads at once.
 */
#include "aws/http/connection_budget.h"

#include <sys/resource.h>

#include <algorithm>

namespace tv::aws {

namespace {
constexpr std::size_t kMostKeptConnections = 1024;
constexpr std::size_t kFewestKeptConnections = 16;
}  // namespace

// A ceiling of 0 becomes 1, because std::clamp needs an upper bound no lower than its lower one.
ConnectionBudget::ConnectionBudget(std::chrono::seconds idleLimit, std::size_t ceiling)
    : idle_limit_(idleLimit), ceiling_(std::max<std::size_t>(ceiling, 1)) {}

void ConnectionBudget::started(const std::string& host, Clock::time_point now) {
  auto& use = hosts_[host];
  ++use.in_flight;
  use.most_in_flight = std::max(use.most_in_flight, use.in_flight);
  use.last_active = now;
}

void ConnectionBudget::finished(const std::string& host, Clock::time_point now) {
  auto found = hosts_.find(host);
  if (found == hosts_.end() || found->second.in_flight == 0) return;
  --found->second.in_flight;
  found->second.last_active = now;
}

std::size_t ConnectionBudget::connectionsToKeep(Clock::time_point now) {
  // Erasing a host is the only way its peak is forgotten.
  std::erase_if(hosts_, [&](const auto& entry) {
    return entry.second.in_flight == 0 && now - entry.second.last_active > idle_limit_;
  });
  std::size_t keep = 0;
  for (const auto& [host, use] : hosts_) keep += static_cast<std::size_t>(use.most_in_flight);
  return std::clamp<std::size_t>(keep, 1, ceiling_);
}

std::size_t connectionCeilingForProcess() {
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY) return kMostKeptConnections;
  // A soft limit of 300 gives 150, 20 gives 16 and 4096 gives 1024.
  return std::clamp<std::size_t>(static_cast<std::size_t>(files.rlim_cur) / 2, kFewestKeptConnections,
                                 kMostKeptConnections);
}

}  // namespace tv::aws
