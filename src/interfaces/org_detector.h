#pragma once
#include <string>
#include <vector>

#include "interfaces/aws_types.h"

namespace tv {

class OrgDetector {
 public:
  virtual ~OrgDetector() = default;
  // Every account of the organization, in the service's order; empty after a failure.
  virtual std::vector<OrgAccount> ListAccounts() = 0;
  virtual void SuggestPermissions(const std::string& msg) = 0;
};

}  // namespace tv
