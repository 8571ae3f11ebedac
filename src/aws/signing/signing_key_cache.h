#pragma once
// The SigV4 signing key depends only on the secret, the day and the scope (region and service),
// so a client signs every request of a day with one key derived once. The cache keeps the last
// key it derived; a client signs for one region and service, so it changes with the day or with
// renewed credentials. Safe for concurrent use.

#include <mutex>
#include <string>
#include <string_view>

namespace tv::aws {

// HMAC-SHA256 chain of SigV4: "AWS4" + secret, then the day ("YYYYMMDD"), region, service and
// "aws4_request". Raw 32 bytes.
std::string deriveSigningKey(std::string_view secret, std::string_view day, std::string_view region,
                             std::string_view service);

class SigningKeyCache {
 public:
  std::string keyFor(std::string_view secret, std::string_view day, std::string_view region, std::string_view service);

 private:
  std::mutex mutex_;
  std::string secret_;
  std::string day_;
  std::string region_;
  std::string service_;
  std::string key_;  // empty until the first key is derived
};

}  // namespace tv::aws
