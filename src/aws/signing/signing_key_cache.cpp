/*
 * Derives the signing key by using each HMAC's raw digest as the key of the next, and keeps one
 * result together with the four inputs it came from.
 */
#include "aws/signing/signing_key_cache.h"

#include "aws/signing/digest.h"

namespace tv::aws {

std::string deriveSigningKey(std::string_view secret, std::string_view day, std::string_view region,
                             std::string_view service) {
  std::string key = hmacSha256("AWS4" + std::string(secret), day);
  key = hmacSha256(key, region);
  key = hmacSha256(key, service);
  return hmacSha256(key, "aws4_request");
}

std::string SigningKeyCache::keyFor(std::string_view secret, std::string_view day, std::string_view region,
                                    std::string_view service) {
  // Held through the comparison, the derivation and the copy returned, so no caller gets a key
  // that belongs to another caller's inputs.
  std::lock_guard lock(mutex_);
  if (key_.empty() || secret != secret_ || day != day_ || region != region_ || service != service_) {
    key_ = deriveSigningKey(secret, day, region, service);
    secret_ = secret;
    day_ = day;
    region_ = region;
    service_ = service;
  }
  return key_;
}

}  // namespace tv::aws
