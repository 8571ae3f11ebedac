#pragma once
// One set of AWS credentials. The type never formats its secret: there is deliberately no
// operator<< or fmt formatter, and describe() names only the access key id's last characters.

#include <chrono>
#include <optional>
#include <string>

namespace tv::aws {

struct Credentials {
  std::string AccessKeyId;
  std::string SecretAccessKey;
  std::string SessionToken;  // empty for long-term keys
  bool CanExpire = false;    // true for the temporary credentials of a role
  std::optional<std::chrono::system_clock::time_point> Expires;

  bool empty() const { return AccessKeyId.empty() && SecretAccessKey.empty() && SessionToken.empty(); }
};

}  // namespace tv::aws
