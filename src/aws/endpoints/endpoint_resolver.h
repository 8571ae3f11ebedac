#pragma once
// Where a service client sends its requests and for which region it signs them: the configured
// endpoint URL when there is one, otherwise the host the service's endpoint rules give for the
// region (partition suffixes, FIPS and dual-stack hosts, global endpoints, S3 addressing).

#include <optional>
#include <string>

#include "aws/operation.h"
#include "aws/client_config.h"
#include "base/error.h"

namespace tv::aws {

struct Endpoint {
  std::string base_url;        // scheme://host[:port] plus any configured path prefix, no trailing '/'
  std::string signing_region;  // the region the signature's scope names
  bool configured = false;     // from an endpoint URL setting, not the rules
  // S3: address buckets in the path ("/bucket/...") rather than in the host name.
  bool s3_force_path_style = false;
};

// The upper-case environment form of a service id: "ECR PUBLIC" -> "ECR_PUBLIC".
std::string serviceEnvironmentKey(std::string_view serviceId);

// The endpoint of `service` under `config`. Fails on a configuration that has no endpoint: a
// missing region (except for STS and Organizations, which have global endpoints), an invalid
// region name, FIPS or dual-stack together with a configured endpoint URL, or a setting the
// partition does not offer.
Result<Endpoint> resolveEndpoint(const ServiceInfo& service, const ClientConfig& config);

// The full URL of one request to `endpoint`: S3 buckets go into the host name when the name allows
// it (virtual-hosted style) and into the path otherwise. `encodedQuery` is already encoded.
Result<std::string> requestUrl(const Endpoint& endpoint, const ServiceInfo& service, const std::string& bucket,
                               const std::string& path, const std::string& encodedQuery);

// True for a bucket name that can be a host label under HTTPS: 3-63 characters, lower-case
// letters, digits and hyphens, starting and ending with a letter or digit, no dots.
bool isVirtualHostableBucket(std::string_view bucket);

}  // namespace tv::aws
