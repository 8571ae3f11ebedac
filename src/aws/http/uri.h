#pragma once
// URL pieces the AWS layer needs: RFC 3986 percent-encoding as SigV4 defines it, decoding, and a
// split of an absolute http(s) URL into scheme, host, port, path and query.

#include <string>
#include <string_view>

#include "base/error.h"

namespace tv::aws {

// Encodes every byte but the unreserved set (A-Z a-z 0-9 - _ . ~), with upper-case hex; a space
// becomes %20. With `keepSlash`, '/' is kept too (paths).
std::string percentEncode(std::string_view text, bool keepSlash = false);

// Decodes %XX sequences; anything else (including '+') is kept as it is.
std::string percentDecode(std::string_view text);

struct Url {
  std::string scheme;  // lower-case "http" or "https"
  std::string host;    // lower-case; an IPv6 literal keeps its brackets
  int port = 0;        // explicit or the scheme's default
  std::string path;    // as written (encoded), "/" when empty
  std::string query;   // after '?', without it; empty when none

  bool defaultPort() const { return port == (scheme == "https" ? 443 : 80); }
  // The Host header: host, plus ":port" when the port is not the scheme's default.
  std::string hostHeader() const;
};

Result<Url> parseUrl(std::string_view url);

}  // namespace tv::aws
