/*
 * Percent-encodes and decodes text, and cuts an absolute http(s) URL into its pieces. parseUrl
 * peels the text from the left: scheme, then authority up to the first '/', '?' or '#', then path
 * and query, each step working on what the one before it left. Path and query come out still
 * encoded, so percentDecode is a separate step for whoever needs plain text.
 */
#include "aws/http/uri.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "base/text.h"

namespace tv::aws {

namespace {

// Spelled out rather than std::isalnum, whose answer depends on the locale.
bool isUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '~';
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string percentEncode(std::string_view text, bool keepSlash) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  for (char ch : text) {
    // The cast keeps bytes from 0x80 up positive where char is signed; otherwise c >> 4 would
    // index before kHex. Byte 0xE9 gives digits 14 and 9, so %E9.
    auto c = static_cast<unsigned char>(ch);
    if (isUnreserved(c) || (keepSlash && c == '/')) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
  return out;
}

std::string percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = hexValue(text[i + 1]);
      int lo = hexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        // Steps past both digits, so a decoded '%' is not read again: "%2541" becomes "%41", not
        // "A".
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::string Url::hostHeader() const {
  if (defaultPort()) return host;
  return host + ":" + std::to_string(port);
}

Result<Url> parseUrl(std::string_view text) {
  Url url;
  auto schemeEnd = text.find("://");
  if (schemeEnd == std::string_view::npos) return failf("invalid URL {:?}: no scheme", std::string(text));
  url.scheme = toLower(text.substr(0, schemeEnd));
  if (url.scheme != "http" && url.scheme != "https")
    return failf("invalid URL {:?}: scheme must be http or https", std::string(text));
  auto rest = text.substr(schemeEnd + 3);
  auto authorityEnd = rest.find_first_of("/?#");
  auto authority = rest.substr(0, authorityEnd);
  auto tail = authorityEnd == std::string_view::npos ? std::string_view{} : rest.substr(authorityEnd);
  // User info goes before the port is sought, as its colon would be taken for the port's. The last
  // '@' counts: u:p@h:81 leaves h:81.
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);

  std::string_view portText;
  if (authority.starts_with('[')) {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return failf("invalid URL {:?}: unterminated IPv6 address", std::string(text));
    url.host = toLower(authority.substr(0, close + 1));
    auto after = authority.substr(close + 1);
    if (after.starts_with(':')) portText = after.substr(1);
    else if (!after.empty()) return failf("invalid URL {:?}", std::string(text));
  } else {
    auto colon = authority.find(':');
    url.host = toLower(authority.substr(0, colon));
    if (colon != std::string_view::npos) portText = authority.substr(colon + 1);
  }
  if (url.host.empty()) return failf("invalid URL {:?}: no host", std::string(text));
  // A colon with nothing after it, as in "h:", also takes the scheme's default.
  if (!portText.empty()) {
    auto [ptr, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), url.port);
    // The number must use up the whole text, so "80x" fails. from_chars accepts a minus sign,
    // hence the lower bound, and reports overflow through ec.
    if (ec != std::errc{} || ptr != portText.data() + portText.size() || url.port <= 0 || url.port > 65535)
      return failf("invalid URL {:?}: bad port", std::string(text));
  } else {
    url.port = url.scheme == "https" ? 443 : 80;
  }

  // The fragment is cut first because it may hold a '?': "/p#a?b" has path "/p" and no query.
  if (auto hash = tail.find('#'); hash != std::string_view::npos) tail = tail.substr(0, hash);
  auto question = tail.find('?');
  url.path = std::string(tail.substr(0, question));
  if (question != std::string_view::npos) url.query = std::string(tail.substr(question + 1));
  if (url.path.empty()) url.path = "/";
  return url;
}

}  // namespace tv::aws
