/*
 * Checks the two optional parts first, so that a refused answer gives an error and no half-filled
 * Credentials.
 */
#include "managers/assume_role_credentials.h"

namespace tv {

Result<Credentials> credentialsFromAssumeRole(const aws::sts::AssumeRoleResponse& response) {
  if (!response.Credentials) return fail("the AssumeRole response carried no credentials");
  const aws::sts::Credentials& answer = *response.Credentials;
  if (!answer.Expiration) return fail("the AssumeRole response carried no expiration");
  Credentials credentials;
  credentials.AccessKeyId = answer.AccessKeyId.value_or("");
  credentials.SecretAccessKey = answer.SecretAccessKey.value_or("");
  credentials.SessionToken = answer.SessionToken.value_or("");
  credentials.CanExpire = true;
  // Expiration was checked above, so Expires holds a value whenever this function sets CanExpire.
  credentials.Expires = answer.Expiration;
  return credentials;
}

}  // namespace tv
