#pragma once
#include <string>
#include <utility>

#include "config/config.h"
#include "interfaces/aws_types.h"
#include "interfaces/logger.h"

namespace tv {

class SessionManager {
 public:
  virtual ~SessionManager() = default;
  virtual Credentials AssumeRole(const std::string& roleArn, const std::string& accountId, const std::string& region) = 0;
  // The start-up credentials: empty when no role is named; does not return when the role cannot be assumed.
  virtual Credentials AssumeRoleIfNeeded(const ClientConfig& cfg, const Config& config) = 0;
  // The scan's configuration and the start-up credentials, both possibly empty.
  virtual std::pair<ClientConfig, Credentials> InitializeSessionAndCredentials(const Config& config, Logger& logger) = 0;
};

}  // namespace tv
