#pragma once
// The AWS layer's shared records, under the names the application uses.

#include "aws/client_config.h"
#include "aws/credentials.h"
#include "aws/model/organizations.h"

namespace tv {

using ClientConfig = aws::ClientConfig;
using Credentials = aws::Credentials;
using OrgAccount = aws::organizations::Account;

}  // namespace tv
