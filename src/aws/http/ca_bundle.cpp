/*
 * Checks ahead of time the certificate bundle that HTTPS will rely on, and turns a failed check
 * into one line of advice. A configured path is checked as given; with none, libcurl is asked for
 * its built-in path through a short-lived handle.
 */
#include "aws/http/ca_bundle.h"

#include <curl/curl.h>

#include <fmt/format.h>

#include "base/bounded_file.h"

namespace tv::aws {
namespace {

// The bundle libcurl was built to use when none is set; empty when it has none.
std::string builtInBundle() {
  CURL* handle = curl_easy_init();
  if (handle == nullptr) return {};
  char* path = nullptr;
  std::string bundle;
  if (curl_easy_getinfo(handle, CURLINFO_CAINFO, &path) == CURLE_OK && path != nullptr) bundle = path;
  curl_easy_cleanup(handle);
  return bundle;
}

}  // namespace

Status checkCaBundle(const std::string& configured) {
  if (!configured.empty())
    return checkReadableRegularFile(configured, "the certificate bundle named by AWS_CA_BUNDLE or ca_bundle");
  const std::string bundle = builtInBundle();
  // With no path from libcurl there is no file to check, so this counts as success and
  // caBundleWarning stays silent.
  if (bundle.empty()) return {};
  return checkReadableRegularFile(bundle, "the system's certificate bundle");
}

std::optional<std::string> caBundleWarning(const std::string& configured) {
  auto checked = checkCaBundle(configured);
  if (checked) return std::nullopt;
  // Both choices are string literals, so the view stays valid for the format call.
  const std::string_view remedy = configured.empty()
                                      ? "install the ca-certificates package, or set AWS_CA_BUNDLE to a PEM file of "
                                        "trusted certificates"
                                      : "set AWS_CA_BUNDLE (or ca_bundle) to a readable PEM file of trusted certificates";
  return fmt::format("Every HTTPS request will fail: {}; {}", checked.error().text(), remedy);
}

}  // namespace tv::aws
