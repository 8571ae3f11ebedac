#pragma once
#include <string>

#include "interfaces/aws_types.h"
#include "base/error.h"

namespace tv {

class CredentialsManager {
 public:
  virtual ~CredentialsManager() = default;
  // The scanning role's credentials in `accountId`; the region enters only the session name.
  virtual Result<Credentials> CredentialsFor(const std::string& accountId, const std::string& region) = 0;
};

}  // namespace tv
