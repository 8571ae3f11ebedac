/*
 * Looks up a key id, a secret and an optional session token in the environment and hands them to a
 * static provider.
 */
#include "aws/credentials/environment_provider.h"

#include "aws/credentials/static_provider.h"

namespace tv::aws {
namespace {

// Each variable falls back by itself when its newer name is unset or empty, so AWS_ACCESS_KEY_ID
// may end up paired with AWS_SECRET_KEY.
std::optional<std::string> firstSet(const Environment& env, std::string_view name, std::string_view older_name) {
  if (auto value = env.getNonEmpty(name)) return value;
  return env.getNonEmpty(older_name);
}

}  // namespace

bool hasEnvironmentCredentials(const Environment& env) {
  return firstSet(env, "AWS_ACCESS_KEY_ID", "AWS_ACCESS_KEY") && firstSet(env, "AWS_SECRET_ACCESS_KEY", "AWS_SECRET_KEY");
}

std::shared_ptr<CredentialsProvider> makeEnvironmentProvider(const Environment& env) {
  auto key_id = firstSet(env, "AWS_ACCESS_KEY_ID", "AWS_ACCESS_KEY");
  auto secret = firstSet(env, "AWS_SECRET_ACCESS_KEY", "AWS_SECRET_KEY");
  if (!key_id || !secret) return nullptr;
  return makeStaticProvider(makeCredentials(std::move(*key_id), std::move(*secret),
                                            firstSet(env, "AWS_SESSION_TOKEN", "AWS_SECURITY_TOKEN").value_or("")));
}

}  // namespace tv::aws
