#pragma once
// The start-up session: the scan's ClientConfig, loaded with the command-line region, and, when
// the command line names a role, that role's credentials, assumed once through the run's STS client.

#include <functional>
#include <memory>
#include <string_view>

#include "aws/model/sts.h"
#include "interfaces/session_manager.h"
#include "interfaces/sts_client.h"
#include "base/error.h"

namespace tv {

// Called right after the start-up role has been assumed, with the request that did it and the
// credentials it gave; the run driver uses it to make the role the run's base identity.
using StartupRoleCallback = std::function<void(const aws::sts::AssumeRoleRequest& request, const Credentials& credentials)>;

// Loads a ClientConfig from the configuration chain; an empty region counts as no option.
using ConfigLoader = std::function<Result<ClientConfig>(std::string_view region)>;

// `loadConfig` defaults to the standard configuration chain (aws::loadDefaultConfig).
std::shared_ptr<SessionManager> NewSessionManager(std::shared_ptr<STSClient> client,
                                                  StartupRoleCallback onStartupRole = {},
                                                  ConfigLoader loadConfig = {});

}  // namespace tv
