/*
 * Builds expiring Credentials from the two shapes in which services hand them out: a modelled STS
 * record with optional fields, and loose strings with an expiry text. Both paths check their input
 * before filling anything in, so a caller gets a whole record or an error. Both set CanExpire
 * together with Expires.
 */
#include "aws/credentials/role_credentials.h"

#include "aws/protocol/timestamp.h"

namespace tv::aws {

Result<Credentials> fromStsCredentials(const std::optional<sts::Credentials>& answer) {
  // Checked in one go, because the lines below dereference all four optionals.
  if (!answer || !answer->AccessKeyId || !answer->SecretAccessKey || !answer->SessionToken || !answer->Expiration)
    return fail("the STS answer has no complete Credentials record");
  Credentials credentials;
  credentials.AccessKeyId = *answer->AccessKeyId;
  credentials.SecretAccessKey = *answer->SecretAccessKey;
  credentials.SessionToken = *answer->SessionToken;
  credentials.CanExpire = true;
  credentials.Expires = *answer->Expiration;
  return credentials;
}

Result<Credentials> temporaryCredentials(std::string accessKeyId, std::string secretAccessKey, std::string sessionToken,
                                         std::string_view expiration) {
  auto expires = parseIso8601(expiration);
  if (!expires) return std::unexpected(Error::wrap(std::move(expires).error(), "invalid Expiration"));
  Credentials credentials;
  credentials.AccessKeyId = std::move(accessKeyId);
  credentials.SecretAccessKey = std::move(secretAccessKey);
  credentials.SessionToken = std::move(sessionToken);
  credentials.CanExpire = true;
  credentials.Expires = *expires;
  return credentials;
}

std::string defaultSessionName(Clock::TimePoint now) {
  // The cast drops fractions of a second, so two calls within one second give the same name.
  return fmt::format("aws-tallyvane-{}",
                     std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count());
}

}  // namespace tv::aws
