#pragma once
// Chooses the credential sources of a configuration, in the order of the AWS SDKs: the
// environment's keys, the environment's web identity, the selected profile (its source_profile
// chain, static keys, credential_source, web identity, single sign-on or credential_process, with
// the profile's role assumed on top), container credentials, then EC2 instance metadata.
//
// Everything that can be told from the environment and the files is checked here, so that a
// broken profile fails the load; whatever needs a network call or a token file happens when the
// credentials are first asked for.

#include <memory>
#include <string>

#include "aws/client_config.h"
#include "aws/config/shared_config.h"
#include "aws/credentials_provider.h"
#include "base/environment.h"
#include "base/error.h"

namespace tv::aws {

struct CredentialChainInputs {
  const Environment& env;
  const SharedConfig& shared;
  const SharedConfigPaths& paths;
  std::string profile_name;
  // Region, endpoints, retries and transport for the sources' own calls (STS, SSO). The container
  // and instance-metadata sources use its transport too when one is set, else their own
  // short-timeout one.
  const ClientConfig& base;
};

struct CredentialChain {
  std::shared_ptr<CredentialsProvider> provider;  // the chain, wrapped in the credential cache
  // The source the chain will use, for diagnostics: "environment variables", "shared profile
  // \"dev\" (assume role via source_profile \"base\" (static keys))", "EC2 instance metadata" or
  // "none".
  std::string source;
};

Result<CredentialChain> makeDefaultCredentialChain(const CredentialChainInputs& inputs);

}  // namespace tv::aws
