#include "aws/services/sts_codec.h"

#include <string>

#include "aws/protocol/query_protocol.h"
#include "aws/protocol/xml_reader.h"

namespace tv::aws::sts {

namespace {

constexpr std::string_view kApiVersion = "2011-06-15";

void addOptionalInt(FormBody& body, std::string_view name, const std::optional<int>& value) {
  if (value) body.add(name, std::to_string(*value));
}

void addOptional(FormBody& body, std::string_view name, const std::optional<std::string>& value) {
  if (value) body.add(name, *value);
}

// The four members are required by the model: a Credentials element without one of them is
// malformed, not credentials with a blank key.
Result<sts::Credentials> decodeCredentials(pugi::xml_node node) {
  sts::Credentials credentials;
  credentials.AccessKeyId = xml::childText(node, "AccessKeyId");
  credentials.SecretAccessKey = xml::childText(node, "SecretAccessKey");
  credentials.SessionToken = xml::childText(node, "SessionToken");
  TV_TRY_ASSIGN(credentials.Expiration, xml::childTimestamp(node, "Expiration"));
  for (auto [name, present] : {std::pair{"AccessKeyId", credentials.AccessKeyId.has_value()},
                               std::pair{"SecretAccessKey", credentials.SecretAccessKey.has_value()},
                               std::pair{"SessionToken", credentials.SessionToken.has_value()},
                               std::pair{"Expiration", credentials.Expiration.has_value()}}) {
    if (!present) return failf("Credentials has no {}", name);
  }
  return credentials;
}

// Both operations answer <Op>Response/<Op>Result/Credentials.
Result<std::optional<sts::Credentials>> decodeResultCredentials(const HttpResponse& response,
                                                                std::string_view resultElement) {
  TV_TRY_ASSIGN(auto document, xml::Document::parse(response.body));
  pugi::xml_node result = xml::child(document.root(), resultElement);
  if (!result) return failf("missing {} element", resultElement);
  pugi::xml_node credentials = xml::child(result, "Credentials");
  if (!credentials) return std::optional<sts::Credentials>();
  TV_TRY_ASSIGN(auto decoded, decodeCredentials(credentials));
  return std::optional<sts::Credentials>(std::move(decoded));
}

}  // namespace

const ServiceInfo& serviceInfo() {
  static const ServiceInfo info{"STS", "sts", "sts", Protocol::AwsQuery};
  return info;
}

OperationRequest encodeAssumeRole(const AssumeRoleRequest& request) {
  FormBody body = actionBody("AssumeRole", kApiVersion);
  body.add("RoleArn", request.RoleArn).add("RoleSessionName", request.RoleSessionName);
  addOptionalInt(body, "DurationSeconds", request.DurationSeconds);
  addOptional(body, "ExternalId", request.ExternalId);
  addOptional(body, "SerialNumber", request.SerialNumber);
  addOptional(body, "TokenCode", request.TokenCode);
  return makeFormRequest("AssumeRole", body);
}

Result<AssumeRoleResponse> decodeAssumeRole(const HttpResponse& response) {
  AssumeRoleResponse out;
  TV_TRY_ASSIGN(out.Credentials, decodeResultCredentials(response, "AssumeRoleResult"));
  return out;
}

OperationRequest encodeAssumeRoleWithWebIdentity(const AssumeRoleWithWebIdentityRequest& request) {
  FormBody body = actionBody("AssumeRoleWithWebIdentity", kApiVersion);
  body.add("RoleArn", request.RoleArn)
      .add("RoleSessionName", request.RoleSessionName)
      .add("WebIdentityToken", request.WebIdentityToken);
  addOptionalInt(body, "DurationSeconds", request.DurationSeconds);
  OperationRequest out = makeFormRequest("AssumeRoleWithWebIdentity", body);
  out.is_unsigned = true;
  return out;
}

Result<AssumeRoleWithWebIdentityResponse> decodeAssumeRoleWithWebIdentity(const HttpResponse& response) {
  AssumeRoleWithWebIdentityResponse out;
  TV_TRY_ASSIGN(out.Credentials, decodeResultCredentials(response, "AssumeRoleWithWebIdentityResult"));
  return out;
}

}  // namespace tv::aws::sts
