// Endpoint resolution. A configured endpoint URL (per service first, then the one for all
// services) wins and is used as it is. Otherwise the host follows the services' endpoint rule
// sets: "{prefix}{-fips}.{region}.{dns suffix or dual-stack suffix}" of the region's partition,
// signed for the region as given, plus the exceptions of the services this layer talks to (global
// STS and S3, the fixed Organizations endpoints, the ECR, ECR Public, EFS, EKS and S3 host shapes,
// and the GovCloud FIPS endpoints that are the plain host). A FIPS or dual-stack setting that the
// partition does not offer fails, as the rule sets do.

#include "aws/endpoints/endpoint_resolver.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

#include "aws/endpoints/partition.h"
#include "aws/http/uri.h"

namespace tv::aws {

namespace {

constexpr std::array<std::string_view, 16> kStsLegacyGlobalRegions = {
    "ap-northeast-1", "ap-south-1", "ap-southeast-1", "ap-southeast-2", "aws-global", "ca-central-1",
    "eu-central-1",   "eu-north-1", "eu-west-1",      "eu-west-2",      "eu-west-3",  "sa-east-1",
    "us-east-1",      "us-east-2",  "us-west-1",      "us-west-2"};

// Services whose FIPS endpoint in aws-us-gov (without dual-stack) is the ordinary host: in the
// whole partition, or in the listed regions only.
constexpr std::array<std::string_view, 7> kGovFipsIsPlain = {"STS", "EC2", "EKS", "SSO", "SSO_OIDC", "DYNAMODB", "RDS"};
constexpr std::array<std::string_view, 2> kGovFipsIsPlainRegions = {"us-gov-east-1", "us-gov-west-1"};
constexpr std::string_view kCloudTrail = "CLOUDTRAIL";
// CloudWatch's FIPS endpoint in aws-us-gov is the ordinary host with dual-stack too.
constexpr std::string_view kCloudWatch = "CLOUDWATCH";
// EFS's dual-stack hosts are "efs", not its endpoint prefix, in these partitions.
constexpr std::array<std::string_view, 3> kEfsShortDualStack = {"aws", "aws-cn", "aws-us-gov"};

// Organizations has one endpoint per partition, except with dual-stack and in the partitions not
// listed here. `fips` tells whether the FIPS setting also goes there ("-fips" unless `fips_plain`).
struct OrganizationsHome {
  std::string_view partition;
  std::string_view region;
  bool fips;
  bool fips_plain;
};
constexpr std::array<OrganizationsHome, 6> kOrganizationsHomes = {{
    {"aws", "us-east-1", true, false},
    {"aws-cn", "cn-northwest-1", false, false},
    {"aws-us-gov", "us-gov-west-1", true, true},
    {"aws-iso", "us-iso-east-1", false, false},
    {"aws-iso-b", "us-isob-east-1", false, false},
    {"aws-iso-f", "us-isof-south-1", false, false},
}};

// Names only what reaches a configuration's region: the two variables and the selected profile.
std::string noRegionMessage(std::string_view serviceId, const ClientConfig& config) {
  const std::string profile = config.profile.empty() ? "default" : config.profile;
  return fmt::format("no AWS region is configured for {}: set AWS_REGION or AWS_DEFAULT_REGION, or region in the "
                     "AWS profile \"{}\"",
                     serviceId, profile);
}

struct HostParts {
  std::string host;
  std::string signing_region;
};

Endpoint httpsEndpoint(HostParts parts) {
  Endpoint endpoint;
  endpoint.base_url = "https://" + parts.host;
  endpoint.signing_region = std::move(parts.signing_region);
  return endpoint;
}

bool contains(auto& list, std::string_view value) { return std::ranges::find(list, value) != list.end(); }

Result<Endpoint> configuredEndpoint(const std::string& url, const std::string& key, const ServiceInfo& service,
                                    const ClientConfig& config) {
  if (config.use_fips_endpoint)
    return failf("invalid endpoint configuration for {}: FIPS endpoints cannot be used with the configured "
                 "endpoint URL {}", service.service_id, url);
  if (config.use_dualstack_endpoint)
    return failf("invalid endpoint configuration for {}: dual-stack endpoints cannot be used with the configured "
                 "endpoint URL {}", service.service_id, url);
  auto parsed = parseUrl(url);
  if (!parsed) return std::unexpected(Error::wrap(parsed.error(), "invalid endpoint URL for {}", service.service_id));
  Endpoint endpoint;
  endpoint.configured = true;
  endpoint.s3_force_path_style = true;
  std::string path = parsed->path;
  while (!path.empty() && path.back() == '/') path.pop_back();
  endpoint.base_url = parsed->scheme + "://" + parsed->hostHeader() + path;
  if (key == "S3" && config.region == "aws-global") {
    endpoint.signing_region = "us-east-1";  // S3's rules sign its global pseudo region for us-east-1
  } else if (!config.region.empty()) {
    endpoint.signing_region = config.region;
  } else if (key == "STS" || key == "ORGANIZATIONS") {
    endpoint.signing_region = "us-east-1";
  } else {
    return fail(noRegionMessage(service.service_id, config));
  }
  return endpoint;
}

// The host of the rules for an ordinary regional service.
std::string regionalHost(std::string_view prefix, std::string_view region, const Partition& partition, bool fips,
                         bool dualstack) {
  return fmt::format("{}{}.{}.{}", prefix, fips ? "-fips" : "", region,
                     dualstack ? partition.dualstack_suffix : partition.dns_suffix);
}

Status checkPartitionOffers(const Partition& partition, bool fips, bool dual, std::string_view region) {
  if (fips && dual && !(partition.supports_fips && partition.supports_dualstack))
    return failf("FIPS and dual-stack endpoints are not both offered in partition {} (region {})", partition.name,
                 region);
  if (fips && !partition.supports_fips)
    return failf("FIPS endpoints are not offered in partition {} (region {})", partition.name, region);
  if (dual && !partition.supports_dualstack)
    return failf("dual-stack endpoints are not offered in partition {} (region {})", partition.name, region);
  return {};
}

std::optional<Endpoint> organizationsHome(const Partition& partition, bool fips, bool dual) {
  if (dual) return std::nullopt;
  for (const auto& home : kOrganizationsHomes) {
    if (home.partition != partition.name || (fips && !home.fips)) continue;
    return httpsEndpoint({regionalHost("organizations", home.region, partition, fips && !home.fips_plain, false),
                          std::string(home.region)});
  }
  return std::nullopt;
}

// S3: "aws-global" is us-east-1 with the global host; "s3.dualstack" keeps the ordinary suffix.
Result<Endpoint> s3Endpoint(const std::string& region, const Partition& partition, const ClientConfig& config) {
  const bool fips = config.use_fips_endpoint;
  const bool dual = config.use_dualstack_endpoint;
  if (fips && partition.name == "aws-cn") return failf("S3 has no FIPS endpoints in partition {}", partition.name);
  const bool global = region == "aws-global" || (region == "us-east-1" && config.s3_us_east_1_legacy);
  if (global && !fips && !dual) return httpsEndpoint({"s3.amazonaws.com", "us-east-1"});
  const std::string effective = region == "aws-global" ? "us-east-1" : region;
  return httpsEndpoint({fmt::format("s3{}{}.{}.{}", fips ? "-fips" : "", dual ? ".dualstack" : "", effective,
                                    partition.dns_suffix),
                        effective});
}

bool govFipsIsPlain(const std::string& key, const std::string& region, const Partition& partition) {
  if (partition.name != "aws-us-gov") return false;
  return contains(kGovFipsIsPlain, key) || (key == kCloudTrail && contains(kGovFipsIsPlainRegions, region));
}

Result<Endpoint> ruleEndpoint(const std::string& key, const ServiceInfo& service, const ClientConfig& config) {
  const bool fips = config.use_fips_endpoint;
  const bool dual = config.use_dualstack_endpoint;
  std::string region = config.region;
  if (region.empty()) {
    // Without a region the global endpoints serve STS and Organizations (the rule sets refuse).
    if (key == "STS") region = "aws-global";
    else if (key == "ORGANIZATIONS") region = "us-east-1";
    else return fail(noRegionMessage(service.service_id, config));
  }
  if (!isValidRegionName(region))
    return failf("invalid AWS region {:?}: a region name has only letters, digits and hyphens", region);

  const Partition& partition = partitionOf(region);
  TV_TRY(checkPartitionOffers(partition, fips, dual, region));
  if (key == "S3") return s3Endpoint(region, partition, config);
  if (key == "STS" && !fips && !dual) {
    const bool global = region == "aws-global" ||
                        (config.sts_regional_endpoints_legacy && contains(kStsLegacyGlobalRegions, region));
    if (global) return httpsEndpoint({"sts.amazonaws.com", "us-east-1"});
  }
  if (key == "ORGANIZATIONS") {
    if (auto home = organizationsHome(partition, fips, dual)) return *home;
  }
  const bool plainFips = fips && ((!dual && govFipsIsPlain(key, region, partition)) ||
                                   (key == kCloudWatch && partition.name == "aws-us-gov"));
  const bool useFips = fips && !plainFips;
  if (key == "EKS" && useFips && !dual && partition.name == "aws")
    return httpsEndpoint({fmt::format("fips.eks.{}.{}", region, partition.dns_suffix), region});
  if (key == "EFS" && dual && contains(kEfsShortDualStack, partition.name))
    return httpsEndpoint({regionalHost("efs", region, partition, useFips, true), region});
  if (key == "ECR" && dual) return httpsEndpoint({regionalHost("ecr", region, partition, useFips, true), region});
  if (key == "ECR_PUBLIC" && dual && !useFips && partition.name == "aws")
    return httpsEndpoint({regionalHost("ecr-public", region, partition, false, true), region});
  return httpsEndpoint({regionalHost(service.endpoint_prefix, region, partition, useFips, dual), region});
}

}  // namespace

std::string serviceEnvironmentKey(std::string_view serviceId) {
  std::string key(serviceId);
  std::ranges::transform(key, key.begin(), [](unsigned char c) {
    return c == ' ' ? '_' : static_cast<char>(std::toupper(c));
  });
  return key;
}

Result<Endpoint> resolveEndpoint(const ServiceInfo& service, const ClientConfig& config) {
  const std::string key = serviceEnvironmentKey(service.service_id);
  if (auto it = config.endpoints.per_service.find(key); it != config.endpoints.per_service.end() && !it->second.empty())
    return configuredEndpoint(it->second, key, service, config);
  if (config.endpoints.all && !config.endpoints.all->empty())
    return configuredEndpoint(*config.endpoints.all, key, service, config);
  return ruleEndpoint(key, service, config);
}

bool isVirtualHostableBucket(std::string_view bucket) {
  if (bucket.size() < 3 || bucket.size() > 63) return false;
  auto alnum = [](unsigned char c) { return std::islower(c) || std::isdigit(c); };
  if (!alnum(bucket.front()) || !alnum(bucket.back())) return false;
  return std::ranges::all_of(bucket, [&](unsigned char c) { return alnum(c) || c == '-'; });
}

Result<std::string> requestUrl(const Endpoint& endpoint, const ServiceInfo& service, const std::string& bucket,
                               const std::string& path, const std::string& encodedQuery) {
  std::string url;
  if (serviceEnvironmentKey(service.service_id) == "S3" && !bucket.empty()) {
    if (!endpoint.s3_force_path_style && isVirtualHostableBucket(bucket)) {
      auto schemeEnd = endpoint.base_url.find("://");
      url = endpoint.base_url.substr(0, schemeEnd + 3) + bucket + "." + endpoint.base_url.substr(schemeEnd + 3) + path;
    } else {
      url = endpoint.base_url + "/" + percentEncode(bucket) + (path == "/" ? "" : path);
    }
  } else {
    url = endpoint.base_url + (path.empty() ? "/" : path);
  }
  if (!encodedQuery.empty()) url += "?" + encodedQuery;
  return url;
}

}  // namespace tv::aws
