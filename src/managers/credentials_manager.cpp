/*
 * Turns an account and a region into one AssumeRole request, sends it, and hands the answer to
 * credentialsFromAssumeRole. A failed call and a refused answer leave through the same wrapped
 * error, so a caller sees one prefix with the cause behind it. The object changes none of its
 * fields after construction.
 */
#include "managers/credentials_manager.h"

#include <utility>

#include <fmt/format.h>

#include "managers/assume_role_credentials.h"

namespace tv {
namespace {

class credentialsManager final : public CredentialsManager {
 public:
  credentialsManager(std::string roleName, std::shared_ptr<STSClient> client, std::string partition)
      : awsRoleName(std::move(roleName)), stsClient(std::move(client)), arnPartition(std::move(partition)) {}

  Result<Credentials> CredentialsFor(const std::string& accountId, const std::string& region) override {
    auto response = stsClient->AssumeRole(createAssumeRoleInput(accountId, region));
    if (!response) return std::unexpected(Error::wrap(std::move(response).error(), "failed to assume role"));
    auto credentials = credentialsFromAssumeRole(*response);
    if (!credentials) return std::unexpected(Error::wrap(std::move(credentials).error(), "failed to assume role"));
    return credentials;
  }

 private:
  // An empty role name gives an empty text here, not the default role; createAssumeRoleInput makes
  // that choice before calling.
  std::string awsRoleArn(const std::string& accountId) const {
    if (awsRoleName.empty()) return {};
    return fmt::format("arn:{}:iam::{}:role/{}", arnPartition, accountId, awsRoleName);
  }

  aws::sts::AssumeRoleRequest createAssumeRoleInput(const std::string& accountId, const std::string& region) const {
    aws::sts::AssumeRoleRequest request;
    request.RoleArn = awsRoleName.empty()
                          ? fmt::format("arn:{}:iam::{}:role/{}", arnPartition, accountId, kDefaultScanRoleName)
                          : awsRoleArn(accountId);
    // The region appears only here, as the ARN has no place for it: two regions of one account ask
    // for the same role under different session names.
    request.RoleSessionName = fmt::format("qd-aws-scan-{}-{}", accountId, region);
    return request;
  }

  std::string awsRoleName;
  std::shared_ptr<STSClient> stsClient;
  std::string arnPartition;
};

}  // namespace

std::shared_ptr<CredentialsManager> NewCredentialsManager(std::string roleName, std::shared_ptr<STSClient> stsClient,
                                                          std::string arnPartition) {
  return std::make_shared<credentialsManager>(std::move(roleName), std::move(stsClient), std::move(arnPartition));
}

}  // namespace tv
