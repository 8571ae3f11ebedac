#pragma once
// ClientConfig: the resolved configuration from which every service client is built.
//
// It is a value: every holder keeps its own copy, and a client copies it when built, so changing
// one copy affects no client already built. The credentials provider is shared between copies
// (as a credentials cache is), and so is the HTTP transport, which keeps the connection pool.
// The configuration chain (aws/config/load_config.h) fills it; tests can build one directly.

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "aws/credentials_provider.h"
#include "util/clock.h"
#include "util/environment.h"

namespace tv::aws {

class ClockSkewTable;
class HttpClient;

enum class RetryMode { Standard, Legacy, Adaptive };

struct EndpointOverrides {
  // endpoint_url / AWS_ENDPOINT_URL: applies to every service without its own.
  std::optional<std::string> all;
  // AWS_ENDPOINT_URL_<SERVICE> and the services section, keyed by the service's upper-case
  // environment form (serviceId upper-cased, spaces to underscores: "STS", "ECR_PUBLIC").
  std::map<std::string, std::string> per_service;
};

struct ClientConfig {
  // The region of every client built from this configuration; empty when none was resolved.
  std::string region;
  // What clients sign with; null for the empty configuration (requests then fail).
  std::shared_ptr<CredentialsProvider> credentials;

  // Everything else the configuration chain resolves, carried along unchanged.
  std::string profile;  // the selected profile's name, for messages
  EndpointOverrides endpoints;
  RetryMode retry_mode = RetryMode::Standard;
  std::optional<int> max_attempts;  // unset: the retry mode's default
  std::string ca_bundle;            // PEM file of trusted CAs; empty: the system's
  bool use_fips_endpoint = false;
  bool use_dualstack_endpoint = false;
  bool sts_regional_endpoints_legacy = false;  // sts_regional_endpoints = legacy
  bool s3_us_east_1_legacy = false;            // s3 us_east_1_regional_endpoint = legacy

  // Platform seams; null means the process defaults (the shared transport, the system clock, the
  // process-wide clock skew of each host).
  std::shared_ptr<HttpClient> http;
  std::shared_ptr<const Clock> clock;
  std::shared_ptr<ClockSkewTable> clock_skews;
};

// A copy of `config` whose credential source always yields these values (cached, no expiry).
ClientConfig withFixedCredentials(ClientConfig config, std::string accessKeyId, std::string secretAccessKey,
                                  std::string sessionToken);

}  // namespace tv::aws
