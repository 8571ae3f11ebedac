#pragma once
// What a service client hands to the request pipeline: the service's wire facts and one
// operation's request, already serialized by its protocol. The pipeline adds the endpoint,
// signature and retries.

#include <string>
#include <utility>
#include <vector>

namespace tv::aws {

enum class Protocol { AwsJson1_0, AwsJson1_1, AwsQuery, Ec2, RestJson1, RestXml };

struct ServiceInfo {
  std::string service_id;       // as in the model and in errors: "STS", "ECR PUBLIC"
  std::string endpoint_prefix;  // host prefix: "sts", "api.ecr", "cloudcontrolapi"
  std::string signing_name;     // SigV4 service name: "sts", "ecr", "cloudcontrolapi"
  Protocol protocol;
};

struct OperationRequest {
  std::string name;  // "AssumeRole"
  std::string method = "POST";
  std::string path = "/";  // percent-encoded path, without the bucket for S3
  std::vector<std::pair<std::string, std::string>> query;    // decoded names and values, in order
  std::vector<std::pair<std::string, std::string>> headers;  // e.g. Content-Type, X-Amz-Target
  std::string body;
  std::string bucket;          // S3: the bucket the request addresses (path style or virtual host)
  bool is_unsigned = false;    // sent without a signature (AssumeRoleWithWebIdentity, SSO)
};

}  // namespace tv::aws
