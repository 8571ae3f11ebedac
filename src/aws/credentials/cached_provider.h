#pragma once
// The credential cache: holds what another provider returned and hands it out until it is about to
// expire, so the source is asked again only shortly before its credentials stop working.
//
// Refresh starts `refresh_window` before the expiry. Only one caller refreshes at a time: the
// others keep using the held credentials while those are still valid, or wait for the refresh and
// share its result (credentials or error). A refresh that fails while the held credentials are
// still valid is tolerated; the source is then asked again no sooner than `retry_interval` later,
// so a failing source does not slow down every request. Credentials that cannot expire are
// fetched once and kept.

#include <chrono>
#include <memory>

#include "aws/credentials_provider.h"
#include "base/clock.h"

namespace tv::aws {

struct CacheTiming {
  std::chrono::seconds refresh_window{std::chrono::minutes(5)};
  std::chrono::seconds retry_interval{30};
};

std::shared_ptr<CredentialsProvider> makeCachedProvider(std::shared_ptr<CredentialsProvider> source,
                                                        std::shared_ptr<const Clock> clock = nullptr,
                                                        CacheTiming timing = {});

}  // namespace tv::aws
