#pragma once
// The libcurl transport. One instance serves any number of threads: a caller prepares an easy
// handle from a pool and one thread runs every transfer on one multi handle (CurlTransferLoop), so
// connections, the DNS cache and TLS sessions are shared by the requests, threads and clients of
// one process. A host keeps an idle connection for each request that went to it side by side
// while it is in use; a reconnection resumes the host's TLS session. TLS peer and host
// verification are always on.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "aws/http/http_client.h"
#include "base/environment.h"

namespace tv::aws {

// The largest answer body accepted, after decompression. The largest answers this layer asks for
// are EC2's DescribeInstances and DescribeVolumes, which may come as one page for a whole region:
// at about 5 KB of XML per instance, 128 MiB holds some 25,000 instances. A compressed answer that
// expands beyond it (a "gzip bomb") ends in an error, not in exhausted memory.
inline constexpr std::size_t kMaxAnswerBytes = 128u << 20;

struct TransportOptions {
  // PEM file that replaces the system's trust store; empty: the system's. One that is not a
  // readable regular file is never handed to libcurl: every HTTPS request fails with why.
  std::string ca_bundle;
  std::chrono::milliseconds connect_timeout{3100};  // TCP connect and TLS handshake
  // A connection that moves fewer than `stall_bytes_per_second` for `stall_time` is given up.
  long stall_bytes_per_second = 1;
  std::chrono::seconds stall_time{60};
  // The bound on an attempt's total time: after `rate_grace` it must have moved (sent plus
  // received) at least `min_average_bytes_per_second` for every second beyond the grace, so its
  // deadline is the grace plus a second for each such amount it moved. The grace covers the
  // connection and the service's work before its first byte; the rate is that of a slow link
  // (16 KiB/s, some 130 kbit/s), so a 128 MiB page at 1 Mbit/s (18 minutes) passes, and an answer
  // that trickles ends a little after the grace, however much it announced.
  std::chrono::seconds rate_grace{60};
  std::size_t min_average_bytes_per_second = 16 * 1024;
  // An answer whose body (after decompression) or announced Content-Length is larger fails with
  // TransportErrorKind::TooLarge.
  std::size_t max_body_bytes = kMaxAnswerBytes;
};

class CurlHttpClient final : public HttpClient {
 public:
  // Proxies: libcurl reads https_proxy/HTTPS_PROXY, http_proxy, ALL_PROXY and NO_PROXY from the
  // process environment itself; `env` adds the upper-case HTTP_PROXY that libcurl ignores for
  // http URLs, and the NO_PROXY list to which the instance-metadata, container-credential and
  // loopback addresses are added.
  explicit CurlHttpClient(TransportOptions options = {}, const Environment& env = processEnvironment());
  ~CurlHttpClient() override;
  CurlHttpClient(const CurlHttpClient&) = delete;
  CurlHttpClient& operator=(const CurlHttpClient&) = delete;

  std::expected<HttpResponse, TransportError> send(const HttpRequest& request) override;
  // Every request on a connection of its own, all in flight at once.
  std::vector<std::expected<HttpResponse, TransportError>> sendAll(std::span<const HttpRequest> requests) override;

 private:
  struct Impl;
  struct Prepared;
  // Readies the handle of `prepared` for its request, or says why the request cannot be sent.
  std::optional<TransportError> prepare(Prepared& prepared) const;
  // The answer of a prepared request whose transfer has ended.
  std::expected<HttpResponse, TransportError> finish(Prepared& prepared) const;

  std::unique_ptr<Impl> impl_;
};

// The process-wide transport for a CA bundle (empty: the system's trust store). Every client built
// with the same bundle gets the same instance, and so the same connections.
std::shared_ptr<HttpClient> sharedHttpClient(const std::string& caBundle = {});

}  // namespace tv::aws
