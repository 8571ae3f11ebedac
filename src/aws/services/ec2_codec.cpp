/*
 * Encodes EC2 queries as form fields and decodes their XML answers. All decoders go through one
 * parsing step that checks the root name before any list is read. Instances are nested in
 * reservations and keep that grouping, and only volumes carry a number whose failure to parse
 * fails the page.
 */
#include "aws/services/ec2_codec.h"

#include <fmt/format.h>

#include "aws/protocol/query_protocol.h"
#include "aws/protocol/xml_reader.h"

namespace tv::aws::ec2 {

namespace {

constexpr std::string_view kApiVersion = "2016-11-15";

// The answer's root must be the operation's own: anything else (a proxy's XHTML page, another
// operation's answer) would otherwise read as an empty list.
Result<xml::Document> parseAnswer(const HttpResponse& response, std::string_view rootName) {
  TV_TRY_ASSIGN(auto document, xml::Document::parse(response.body));
  if (xml::localName(document.root()) != rootName)
    return failf("unexpected root element {}, expected {}", xml::localName(document.root()), rootName);
  // Returns the document rather than a node because nodes point into it; each decoder keeps it in
  // a local until its reads are done.
  return document;
}

}  // namespace

const ServiceInfo& serviceInfo() {
  static const ServiceInfo info{"EC2", "ec2", "ec2", Protocol::Ec2};
  return info;
}

OperationRequest encodeDescribeInstances(const DescribeInstancesRequest& request) {
  FormBody body = actionBody("DescribeInstances", kApiVersion);
  // Both indexes count from 1. A first filter with two values gives Filter.1.Name,
  // Filter.1.Value.1 and Filter.1.Value.2; a filter with no values sends its name alone.
  for (std::size_t i = 0; i < request.Filters.size(); ++i) {
    const Filter& filter = request.Filters[i];
    body.add(fmt::format("Filter.{}.Name", i + 1), filter.Name);
    for (std::size_t j = 0; j < filter.Values.size(); ++j)
      body.add(fmt::format("Filter.{}.Value.{}", i + 1, j + 1), filter.Values[j]);
  }
  if (request.NextToken) body.add("NextToken", *request.NextToken);
  return makeFormRequest("DescribeInstances", body);
}

Result<DescribeInstancesResponse> decodeDescribeInstances(const HttpResponse& response) {
  TV_TRY_ASSIGN(auto document, parseAnswer(response, "DescribeInstancesResponse"));
  DescribeInstancesResponse out;
  xml::forEachChild(xml::child(document.root(), "reservationSet"), "item", [&](pugi::xml_node item) {
    Reservation reservation;
    // Two levels of item elements: the outer ones are reservations, the inner ones their
    // instances. A reservation without instances is still kept, with an empty list.
    xml::forEachChild(xml::child(item, "instancesSet"), "item", [&](pugi::xml_node instance) {
      reservation.Instances.push_back(Instance{xml::childText(instance, "instanceId")});
    });
    out.Reservations.push_back(std::move(reservation));
  });
  // The token sits directly under the root, and is looked up by name, so its position relative to
  // the list does not matter.
  out.NextToken = xml::childText(document.root(), "nextToken");
  return out;
}

OperationRequest encodeDescribeVolumes(const DescribeVolumesRequest& request) {
  FormBody body = actionBody("DescribeVolumes", kApiVersion);
  if (request.MaxResults) body.add("MaxResults", std::to_string(*request.MaxResults));
  if (request.NextToken) body.add("NextToken", *request.NextToken);
  return makeFormRequest("DescribeVolumes", body);
}

Result<DescribeVolumesResponse> decodeDescribeVolumes(const HttpResponse& response) {
  TV_TRY_ASSIGN(auto document, parseAnswer(response, "DescribeVolumesResponse"));
  DescribeVolumesResponse out;
  // Holds the first size error, since a return inside the callback leaves only that callback.
  Status decoded;
  xml::forEachChild(xml::child(document.root(), "volumeSet"), "item", [&](pugi::xml_node item) {
    // Later volumes are skipped after a failure so that the first error is the one reported.
    if (!decoded) return;
    auto size = xml::childInt64(item, "size");
    if (!size) {
      decoded = std::unexpected(std::move(size).error());
      return;
    }
    out.Volumes.push_back(Volume{xml::childText(item, "volumeId"), *size});
  });
  // Must come before the return, or a list cut short by a bad size would pass for a complete page.
  TV_TRY(decoded);
  out.NextToken = xml::childText(document.root(), "nextToken");
  return out;
}

OperationRequest encodeDescribeRegions(const DescribeRegionsRequest&) {
  // Neither filters nor a token are sent, and the decoder reads no token: the regions come as one
  // answer.
  return makeFormRequest("DescribeRegions", actionBody("DescribeRegions", kApiVersion));
}

Result<DescribeRegionsResponse> decodeDescribeRegions(const HttpResponse& response) {
  TV_TRY_ASSIGN(auto document, parseAnswer(response, "DescribeRegionsResponse"));
  DescribeRegionsResponse out;
  xml::forEachChild(xml::child(document.root(), "regionInfo"), "item",
                    [&](pugi::xml_node item) { out.Regions.push_back(Region{xml::childText(item, "regionName")}); });
  return out;
}

}  // namespace tv::aws::ec2
