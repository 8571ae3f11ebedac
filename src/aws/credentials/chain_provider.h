#pragma once
// The credential chain: a provider over an ordered list of sources. The first source that yields
// credentials wins. A source that is configured but fails ends the chain with its error; only a
// source marked optional (instance metadata, which is simply absent off EC2) lets the chain go on.
// When no source yields credentials, the error lists every source that was considered and why it
// gave nothing.

#include <memory>
#include <string>
#include <vector>

#include "aws/credentials_provider.h"

namespace tv::aws {

struct ChainLink {
  std::string source;  // e.g. "environment variables", "shared profile \"dev\""
  std::shared_ptr<CredentialsProvider> provider;
  bool optional = false;  // on failure, note the error and try the next link
};

// `not_configured` lists the sources that were looked at while loading and found unset, with the
// reason ("environment variables: AWS_ACCESS_KEY_ID is not set"); they appear in the final error.
std::shared_ptr<CredentialsProvider> makeChainProvider(std::vector<ChainLink> links,
                                                       std::vector<std::string> not_configured);

}  // namespace tv::aws
