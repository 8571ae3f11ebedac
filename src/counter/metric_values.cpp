/*
 * Fetches the newest daily value of many CloudWatch metrics and turns such values into dates and
 * byte counts. newestDailyValues cuts the queries into batches, askBatch pages through the answers
 * of one batch and keeps the newest value by query id, and the ids then lead back to the positions
 * of the queries. The first failing batch fails the whole call, so values already found are not
 * returned.
 */
#include "counter/metric_values.h"

#include <algorithm>
#include <cmath>
#include <map>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "counter/paging.h"

namespace tv::counter {
namespace {

aws::Timestamp windowStart(aws::Timestamp now) {
  // Flooring to days gives midnight UTC: at 15:30 on the 10th, the window starts at 00:00 on the
  // 7th.
  const auto today = std::chrono::floor<std::chrono::days>(now);
  return today - std::chrono::days(kMetricWindowDays);
}

// The results of one request of at most kMetricsPerRequest queries, by query id; the newest
// value of each (the answers come newest first, page after page).
Status askBatch(CloudWatchClient& client, aws::cloudwatch::GetMetricDataRequest request,
                std::map<std::string, MetricValue>& newest) {
  return forEachPage(
      std::move(request), {"CloudWatch", "GetMetricData", EmptyToken::Ends},
      [&client](const auto& page) {
        return wrapFailure(client.GetMetricData(page), "failed to get metric data from CloudWatch");
      },
      [&newest](const aws::cloudwatch::GetMetricDataResponse& response) -> Status {
        for (const auto& result : response.MetricDataResults) {
          // An absent status counts as complete; a status other than the two accepted here fails
          // the batch.
          const std::string status = result.StatusCode.value_or("Complete");
          if (status != "Complete" && status != "PartialData")
            return failf("CloudWatch answered metric {} with status {}", result.Id.value_or(""), status);
          for (std::size_t i = 0; i < result.Values.size(); ++i) {
            // Values and Timestamps run in parallel. The first value seen for an id is stored, and
            // a later one replaces it only if strictly newer, so the result does not depend on the
            // order of the answers.
            auto [found, added] = newest.try_emplace(result.Id.value_or(""), MetricValue{result.Values[i], result.Timestamps[i]});
            if (!added && result.Timestamps[i] > found->second.at) found->second = {result.Values[i], result.Timestamps[i]};
          }
        }
        return {};
      });
}

}  // namespace

Result<std::vector<std::optional<MetricValue>>> newestDailyValues(CloudWatchClient& client,
                                                                  const std::vector<MetricQuery>& queries,
                                                                  aws::Timestamp now) {
  std::vector<std::optional<MetricValue>> values(queries.size());
  // With 1200 queries the batches are 0 to 499, 500 to 999 and 1000 to 1199.
  for (std::size_t first = 0; first < queries.size(); first += kMetricsPerRequest) {
    const std::size_t last = std::min(queries.size(), first + kMetricsPerRequest);
    aws::cloudwatch::GetMetricDataRequest request;
    request.StartTime = windowStart(now);
    request.EndTime = now;
    // Ids restart in each batch: query 500 is m0 of the second one. The lookup below must build
    // them in the same way.
    for (std::size_t i = first; i < last; ++i) {
      request.MetricDataQueries.push_back(aws::cloudwatch::MetricDataQuery{
          .Id = fmt::format("m{}", i - first),
          .Namespace = queries[i].Namespace,
          .MetricName = queries[i].MetricName,
          .Dimensions = queries[i].Dimensions,
      });
    }
    // Fresh for each batch, since the repeated ids would otherwise pick up values of the batch
    // before.
    std::map<std::string, MetricValue> newest;
    TV_TRY(askBatch(client, std::move(request), newest));
    for (std::size_t i = first; i < last; ++i) {
      if (auto found = newest.find(fmt::format("m{}", i - first)); found != newest.end()) values[i] = found->second;
    }
  }
  return values;
}

std::string utcDate(aws::Timestamp time) {
  return fmt::format("{:%Y-%m-%d}", std::chrono::floor<std::chrono::seconds>(time));
}

Result<std::int64_t> wholeBytes(double value, std::string_view what) {
  const double rounded = std::round(value);
  // The limit lies just below 2^63, which keeps the cast defined. The check follows the rounding,
  // so -0.4 passes as 0 while -0.6 becomes -1 and fails.
  if (!std::isfinite(rounded) || rounded < 0 || rounded >= 9.2e18) return failf("{} has no size in range: {}", what, value);
  return static_cast<std::int64_t>(rounded);
}

}  // namespace tv::counter
