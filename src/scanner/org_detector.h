#pragma once
// The organization account lister: every account of the organization, page by page.

#include <memory>

#include "interfaces/logger.h"
#include "interfaces/org_detector.h"
#include "interfaces/organizations_client.h"

namespace tv {

// `client` is the run's Organizations client; failures go to `logger` and never to the caller.
std::shared_ptr<OrgDetector> NewOrgDetector(std::shared_ptr<OrganizationsClient> client, std::shared_ptr<Logger> logger);

}  // namespace tv
