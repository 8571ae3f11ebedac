#pragma once
// The certificate bundle a run trusts over HTTPS: the file AWS_CA_BUNDLE (or a profile's
// ca_bundle) names, or else libcurl's own (on Debian /etc/ssl/certs/ca-certificates.crt, which the
// ca-certificates package installs). libcurl reads the file itself, so it is looked at first: a
// file that cannot be read makes every HTTPS request fail, and one that is not a regular file
// (a FIFO) would stall the request that opens it.

#include <optional>
#include <string>

#include "base/error.h"

namespace tv::aws {

// Succeeds when the configured bundle (empty: libcurl's own) opens without waiting and is a
// regular file. The error names the file and where it came from.
Status checkCaBundle(const std::string& configured);

// The warning to give once at start when the bundle cannot be read at all: what is wrong with it
// and what to do. Nothing when it can be read.
std::optional<std::string> caBundleWarning(const std::string& configured);

}  // namespace tv::aws
