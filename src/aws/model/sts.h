/*
 * Records for the two STS calls that trade proof of identity for temporary credentials: AssumeRole
 * and its web identity form, which carries a token instead of a signature.
 */
#pragma once
#include <optional>
#include <string>

#include "aws/model/common.h"

namespace tv::aws::sts {

struct AssumeRoleRequest {
  std::string RoleArn;
  std::string RoleSessionName;
  std::optional<int> DurationSeconds;
  std::optional<std::string> ExternalId;
  // The MFA device; it goes together with TokenCode, the device's current code.
  std::optional<std::string> SerialNumber;
  std::optional<std::string> TokenCode;
};

struct Credentials {
  std::optional<std::string> AccessKeyId;
  std::optional<std::string> SecretAccessKey;
  std::optional<std::string> SessionToken;
  std::optional<Timestamp> Expiration;
};

struct AssumeRoleResponse {
  // Qualified because the member shares its type's name.
  std::optional<sts::Credentials> Credentials;
};

struct AssumeRoleWithWebIdentityRequest {
  std::string RoleArn;
  std::string RoleSessionName;
  std::string WebIdentityToken;
  std::optional<int> DurationSeconds;
};

struct AssumeRoleWithWebIdentityResponse {
  std::optional<sts::Credentials> Credentials;
};

}  // namespace tv::aws::sts
