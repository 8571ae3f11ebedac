/*
 * Replaces only the credentials provider in a by-value copy, so a configuration the caller copies
 * in keeps its own provider.
 */
#include "aws/client_config.h"

#include <utility>

namespace tv::aws {

ClientConfig withFixedCredentials(ClientConfig config, std::string accessKeyId, std::string secretAccessKey,
                                  std::string sessionToken) {
  config.credentials =
      makeFixedCredentialsProvider(std::move(accessKeyId), std::move(secretAccessKey), std::move(sessionToken));
  return config;
}

}  // namespace tv::aws
