#pragma once
// The member-account credentials: for each account and region of a sweep, the credentials of the
// scanning role in that account, assumed anew through the run's STS client.

#include <memory>
#include <string>

#include "interfaces/credentials_manager.h"
#include "interfaces/sts_client.h"

namespace tv {

// The role assumed in every account when no role name is given.
inline constexpr const char* kDefaultScanRoleName = "quilldune-tallyvane-role";

// `roleName` may be empty (the default role); nothing is cached between calls. The role ARN is
// formed in `arnPartition`, the partition of the STS client's region ("aws", "aws-cn", ...).
std::shared_ptr<CredentialsManager> NewCredentialsManager(std::string roleName, std::shared_ptr<STSClient> stsClient,
                                                          std::string arnPartition);

}  // namespace tv
