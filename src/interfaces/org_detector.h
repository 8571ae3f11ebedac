#pragma once
#include <string>
#include <vector>

#include "interfaces/aws_types.h"
#include "base/error.h"

namespace tv {

class OrgDetector {
 public:
  virtual ~OrgDetector() = default;
  // Every account of the organization, in the service's order, or the failure that kept the list
  // from being had (already reported to the run log).
  virtual Result<std::vector<OrgAccount>> ListAccounts() = 0;
  virtual void SuggestPermissions(const std::string& msg) = 0;
};

}  // namespace tv
