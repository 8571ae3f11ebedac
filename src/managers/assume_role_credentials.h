#pragma once
// Turning an AssumeRole answer into Credentials, shared by the start-up session and the
// member-account credentials.

#include "aws/model/sts.h"
#include "interfaces/aws_types.h"
#include "base/error.h"

namespace tv {

// The role's credentials: the three texts (empty where the answer leaves one out), the can-expire
// flag set and the expiry. An answer without a Credentials record or without an Expiration is
// refused: such credentials could be neither trusted nor renewed on time.
Result<Credentials> credentialsFromAssumeRole(const aws::sts::AssumeRoleResponse& response);

}  // namespace tv
