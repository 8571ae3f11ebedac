/*
 * Loads the scan's configuration and, if a role is named, assumes it and returns its credentials
 * beside that configuration. The two kinds of failure end differently: a configuration that cannot
 * be loaded is logged and gives an empty pair, while a role that cannot be assumed ends the
 * process.
 */
#include "managers/session_manager.h"

#include <utility>

#include <fmt/format.h>

#include "aws/config/load_config.h"
#include "managers/assume_role_credentials.h"
#include "base/diag_log.h"

namespace tv {
namespace {

class sessionManager final : public SessionManager {
 public:
  sessionManager(std::shared_ptr<STSClient> client, StartupRoleCallback onStartupRole, ConfigLoader loadConfig)
      : Client(std::move(client)), onStartupRole_(std::move(onStartupRole)), loadConfig_(std::move(loadConfig)) {}

  // Nothing in the system assumes a role through the session manager by name; this answers with
  // no credentials rather than guess at a behaviour.
  Credentials AssumeRole(const std::string&, const std::string&, const std::string&) override { return {}; }

  Credentials AssumeRoleIfNeeded(const ClientConfig& /*cfg*/, const Config& config) override {
    if (config.RoleArn.empty()) return {};
    aws::sts::AssumeRoleRequest request;
    request.RoleArn = config.RoleArn;
    request.RoleSessionName = fmt::format("qd-aws-scan-{}-{}", config.AccountId, config.Region);
    auto response = Client->AssumeRole(request);
    // fatalf exits with status 1, so the dereference below is reached only when there is a
    // response; the check after it works the same way.
    if (!response) diag::fatalf("Failed to assume role: {}", response.error());
    auto credentials = credentialsFromAssumeRole(*response);
    if (!credentials) diag::fatalf("Failed to assume role: {}", credentials.error());
    // Runs after both checks, so the callback never gets credentials without an expiry. Calling an
    // empty std::function would throw, hence the test.
    if (onStartupRole_) onStartupRole_(request, *credentials);
    return *credentials;
  }

  std::pair<ClientConfig, Credentials> InitializeSessionAndCredentials(const Config& config, Logger& logger) override {
    auto cfg = loadConfig_(config.Region);
    if (!cfg) {
      (void)logger.Logf("Failed to load AWS config: {}", cfg.error());
      return {ClientConfig{}, Credentials{}};
    }
    Credentials credentials = AssumeRoleIfNeeded(*cfg, config);
    return {std::move(*cfg), std::move(credentials)};
  }

 private:
  // Used only when the configuration names a role.
  std::shared_ptr<STSClient> Client;
  StartupRoleCallback onStartupRole_;
  ConfigLoader loadConfig_;
};

}  // namespace

std::shared_ptr<SessionManager> NewSessionManager(std::shared_ptr<STSClient> client, StartupRoleCallback onStartupRole,
                                                  ConfigLoader loadConfig) {
  // Filled in here so that the class can call loadConfig_ without testing it; the callback, by
  // contrast, may stay empty.
  if (!loadConfig) loadConfig = [](std::string_view region) { return aws::loadDefaultConfig(region); };
  return std::make_shared<sessionManager>(std::move(client), std::move(onStartupRole), std::move(loadConfig));
}

}  // namespace tv
