/*
 * Writes CloudWatch queries as flat form fields and reads the XML answers back. Both decoders
 * parse the body, check that the root belongs to their operation, and then walk the nested member
 * lists. Listing metrics tolerates missing texts, while metric data is strict: a bad timestamp, a
 * bad number or unequal list lengths fails the whole answer.
 */
#include "aws/services/cloudwatch_codec.h"

#include <charconv>
#include <system_error>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "aws/protocol/query_protocol.h"
#include "aws/protocol/timestamp.h"
#include "aws/protocol/xml_reader.h"

namespace tv::aws::cloudwatch {

namespace {

constexpr std::string_view kCloudWatchApiVersion = "2010-08-01";

// <Op>Response/<Op>Result; anything else (a proxy's page, another answer) is refused.
Result<pugi::xml_node> resultOf(const xml::Document& document, std::string_view operation) {
  // Compares the name without its namespace prefix, so for ListMetrics the root must be
  // ListMetricsResponse.
  if (xml::localName(document.root()) != fmt::format("{}Response", operation))
    return failf("unexpected root element {}, expected {}Response", xml::localName(document.root()), operation);
  // Only the root is verified; whether the Result element was found is not checked here.
  return xml::child(document.root(), fmt::format("{}Result", operation));
}

std::string isoSeconds(Timestamp time) {
  // The floor drops fractions of a second, so 12:00:00.9 goes out as 12:00:00Z.
  return fmt::format("{:%Y-%m-%dT%H:%M:%SZ}", std::chrono::floor<std::chrono::seconds>(time));
}

void addDimensions(FormBody& body, const std::string& prefix, const std::vector<Dimension>& dimensions) {
  for (std::size_t i = 0; i < dimensions.size(); ++i) {
    // Wire indexes start at 1: dimensions[0] becomes member.1. Name and Value must carry the same
    // index, as that alone ties them together.
    body.add(fmt::format("{}.member.{}.Name", prefix, i + 1), dimensions[i].Name);
    body.add(fmt::format("{}.member.{}.Value", prefix, i + 1), dimensions[i].Value);
  }
}

}  // namespace

const ServiceInfo& serviceInfo() {
  static const ServiceInfo info{"CloudWatch", "monitoring", "monitoring", Protocol::AwsQuery};
  return info;
}

OperationRequest encodeListMetrics(const ListMetricsRequest& request) {
  FormBody body = actionBody("ListMetrics", kCloudWatchApiVersion);
  body.add("Namespace", request.Namespace);
  if (request.MetricName) body.add("MetricName", *request.MetricName);
  if (request.NextToken) body.add("NextToken", *request.NextToken);
  return makeFormRequest("ListMetrics", body);
}

Result<ListMetricsResponse> decodeListMetrics(const HttpResponse& response) {
  TV_TRY_ASSIGN(auto document, xml::Document::parse(response.body));
  // The node is a handle into document, which must stay alive until the last read from it.
  TV_TRY_ASSIGN(pugi::xml_node result, resultOf(document, "ListMetrics"));
  ListMetricsResponse out;
  xml::forEachChild(xml::child(result, "Metrics"), "member", [&](pugi::xml_node member) {
    Metric metric{xml::childText(member, "Namespace"), xml::childText(member, "MetricName"), {}};
    xml::forEachChild(xml::child(member, "Dimensions"), "member", [&](pugi::xml_node dimension) {
      // A dimension lacking a name or value is kept with an empty string, not dropped, whereas the
      // metric's own namespace and name are stored as childText returned them.
      metric.Dimensions.push_back(
          Dimension{xml::childText(dimension, "Name").value_or(""), xml::childText(dimension, "Value").value_or("")});
    });
    out.Metrics.push_back(std::move(metric));
  });
  out.NextToken = xml::childText(result, "NextToken");
  return out;
}

OperationRequest encodeGetMetricData(const GetMetricDataRequest& request) {
  FormBody body = actionBody("GetMetricData", kCloudWatchApiVersion);
  for (std::size_t i = 0; i < request.MetricDataQueries.size(); ++i) {
    const MetricDataQuery& query = request.MetricDataQueries[i];
    // Every field of one query shares this prefix, so the second query (i = 1) writes under
    // MetricDataQueries.member.2.
    const std::string prefix = fmt::format("MetricDataQueries.member.{}", i + 1);
    body.add(prefix + ".Id", query.Id);
    body.add(prefix + ".MetricStat.Metric.Namespace", query.Namespace);
    body.add(prefix + ".MetricStat.Metric.MetricName", query.MetricName);
    addDimensions(body, prefix + ".MetricStat.Metric.Dimensions", query.Dimensions);
    body.add(prefix + ".MetricStat.Period", std::to_string(query.Period));
    body.add(prefix + ".MetricStat.Stat", query.Stat);
  }
  body.add("StartTime", isoSeconds(request.StartTime));
  body.add("EndTime", isoSeconds(request.EndTime));
  body.add("ScanBy", request.ScanBy);
  if (request.NextToken) body.add("NextToken", *request.NextToken);
  return makeFormRequest("GetMetricData", body);
}

Result<GetMetricDataResponse> decodeGetMetricData(const HttpResponse& response) {
  TV_TRY_ASSIGN(auto document, xml::Document::parse(response.body));
  TV_TRY_ASSIGN(pugi::xml_node result, resultOf(document, "GetMetricData"));
  GetMetricDataResponse out;
  // Starts as success. The callbacks cannot return an error from the decoder itself, so they
  // record it here and it is checked after the walk.
  Status decoded;
  xml::forEachChild(xml::child(result, "MetricDataResults"), "member", [&](pugi::xml_node member) {
    // Once a result has failed, the remaining ones are skipped, which keeps the recorded error
    // from being replaced.
    if (!decoded) return;
    MetricDataResult data{xml::childText(member, "Id"), {}, {}, xml::childText(member, "StatusCode")};
    xml::forEachChild(xml::child(member, "Timestamps"), "member", [&](pugi::xml_node stamp) {
      auto time = parseIso8601(stamp.text().get());
      if (!time) {
        decoded = std::unexpected(Error::wrap(std::move(time).error(), "a metric timestamp"));
        return;
      }
      data.Timestamps.push_back(*time);
    });
    pugi::xml_node values = xml::child(member, "Values");
    // Values: each member's text is one double.
    xml::forEachChild(values, "member", [&](pugi::xml_node value) {
      // Also skips the values when one of this result's timestamps was bad.
      if (!decoded) return;
      const std::string text = value.text().get();
      double number = 0;
      const char* end = text.data() + text.size();
      const auto [stop, error] = std::from_chars(text.data(), end, number);
      // The whole text must be consumed: "1.5" passes, while "1.5x" stops early at the x and is
      // refused.
      if (text.empty() || error != std::errc{} || stop != end) {
        decoded = failf("a metric value is not a number: \"{}\"", text);
        return;
      }
      data.Values.push_back(number);
    });
    // Timestamps and values are parallel lists matched by index, so unequal lengths would leave a
    // point without its partner. Testing decoded first keeps an earlier parse error from being
    // hidden by the mismatch it causes.
    if (decoded && data.Values.size() != data.Timestamps.size()) {
      decoded = failf("metric {} has {} values for {} timestamps", data.Id.value_or(""), data.Values.size(),
                      data.Timestamps.size());
    }
    // A failed result is pushed too, but it never reaches the caller because the check below
    // returns the error instead.
    out.MetricDataResults.push_back(std::move(data));
  });
  TV_TRY(decoded);
  out.NextToken = xml::childText(result, "NextToken");
  return out;
}

}  // namespace tv::aws::cloudwatch
