/*
 * Asks a list of credential sources in order and returns the first success. A failing required
 * link stops the walk with its own error unchanged, while a failing optional link only adds a line
 * to the final message. Nothing is remembered, so each resolve() starts again at the first link.
 */
#include "aws/credentials/chain_provider.h"

#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace tv::aws {
namespace {

class ChainProvider final : public CredentialsProvider {
 public:
  ChainProvider(std::vector<ChainLink> links, std::vector<std::string> not_configured)
      : links_(std::move(links)), not_configured_(std::move(not_configured)) {}

  Result<Credentials> resolve() override {
    // Starts from a copy, so the sources found unset come first in the message and repeated calls
    // do not pile up entries.
    std::vector<std::string> tried = not_configured_;
    for (const auto& link : links_) {
      auto credentials = link.provider->resolve();
      if (credentials) return credentials;
      if (!link.optional) return std::unexpected(std::move(credentials).error());
      tried.push_back(fmt::format("{}: {}", link.source, credentials.error()));
    }
    if (tried.empty()) return fail("no AWS credentials found: no credential source is configured");
    return failf("no AWS credentials found; tried {}", fmt::join(tried, "; "));
  }

 private:
  const std::vector<ChainLink> links_;
  const std::vector<std::string> not_configured_;
};

}  // namespace

std::shared_ptr<CredentialsProvider> makeChainProvider(std::vector<ChainLink> links,
                                                       std::vector<std::string> not_configured) {
  return std::make_shared<ChainProvider>(std::move(links), std::move(not_configured));
}

}  // namespace tv::aws
