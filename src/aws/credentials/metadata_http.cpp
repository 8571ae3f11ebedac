#include "aws/credentials/metadata_http.h"

#include "aws/http/curl_http_client.h"

namespace tv::aws {

std::shared_ptr<HttpClient> metadataHttpClient() {
  static const std::shared_ptr<HttpClient> client = [] {
    TransportOptions options;
    options.connect_timeout = std::chrono::milliseconds(1000);
    options.stall_time = std::chrono::seconds(2);
    // The answers are a session token, a role name and a credentials document of about 1.5 KB.
    options.max_body_bytes = 64 * 1024;
    return std::make_shared<CurlHttpClient>(options);
  }();
  return client;
}

}  // namespace tv::aws
