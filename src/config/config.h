#pragma once
// Config: the run configuration from the command line. A plain value, copied wherever it is
// passed; nothing changes it after the command line is parsed.

#include <string>
#include <vector>

namespace tv {

struct Config {
  std::string RoleArn;    // -AWS_ROLE_ARN: role to assume at start-up; empty means none
  std::string AccountId;  // -AWS_ACCOUNT_ID: non-empty selects single-account mode
  std::string Region;     // -AWS_REGION: the one region to scan; empty means every enabled region
  std::string RoleName;   // -AWS_ROLE_NAME: role assumed in each scanned account; empty means the default
  bool Trail = false;     // -AWS_TRAIL: print the trail report after the scan
  bool Capacity = false;  // -CAPACITY: also measure the stored size of what is counted
  std::vector<std::string> ExcludeAccounts;  // -EXCLUDE, split at every comma

  bool operator==(const Config&) const = default;
};

}  // namespace tv
