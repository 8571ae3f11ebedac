#pragma once
// The HTTP transport seam. The real transport is libcurl (CurlHttpClient); tests substitute a
// recording fake. Implementations are safe for concurrent use.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <expected>

namespace tv::aws {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method;  // "GET", "POST"
  std::string url;     // scheme, host, port, encoded path and query
  HttpHeaders headers;
  std::string body;
};

struct HttpResponse {
  int status = 0;
  HttpHeaders headers;
  std::string body;

  // The first header of that name, compared without regard to case.
  std::optional<std::string> header(std::string_view name) const;
};

enum class TransportErrorKind {
  Dns,           // the host name did not resolve
  Connect,       // the connection was refused or could not be made
  Tls,           // TLS handshake or certificate verification failed
  Timeout,       // connect timeout, or the connection stalled
  ConnectionLost,// the connection dropped while sending or receiving
  TooLarge,      // the answer is larger than the transport accepts; asking again gets the same
  Other,
};

struct TransportError {
  TransportErrorKind kind = TransportErrorKind::Other;
  std::string message;  // says what failed, e.g. "connect to 127.0.0.1 port 5000 failed: Connection refused"
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  virtual std::expected<HttpResponse, TransportError> send(const HttpRequest& request) = 0;
  // Sends every request and returns their outcomes in the same order. This default sends them one
  // after another; a transport that can have several requests in flight at once sends them so.
  virtual std::vector<std::expected<HttpResponse, TransportError>> sendAll(std::span<const HttpRequest> requests);
};

}  // namespace tv::aws
