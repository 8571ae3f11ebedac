/*
 * Builds S3 GET requests and reads the XML answers. Operations on one bucket go through bucketGet,
 * which marks the operation with a query key, while ListBuckets names no bucket and uses the query
 * for paging. The decoders parse the body and copy out the few elements the typed responses hold.
 */
#include "aws/services/s3_codec.h"

#include "aws/protocol/xml_reader.h"

namespace tv::aws::s3 {

namespace {

// S3 tells these operations apart by the query key alone. For "GetBucketLocation", bucket "logs"
// and "location" the result is a GET of "/" with the single pair ("location", ""); the name does
// not affect the URL parts set here and serves, for one, in decoding errors.
OperationRequest bucketGet(std::string name, const std::string& bucket, std::string subresource) {
  OperationRequest out;
  out.name = std::move(name);
  out.method = "GET";
  out.path = "/";
  out.bucket = bucket;
  out.query.emplace_back(std::move(subresource), "");
  return out;
}

}  // namespace

const ServiceInfo& serviceInfo() {
  static const ServiceInfo info{"S3", "s3", "s3", Protocol::RestXml};
  return info;
}

OperationRequest encodeListBuckets(const ListBucketsRequest& request) {
  OperationRequest out;
  out.name = "ListBuckets";
  out.method = "GET";
  out.path = "/";
  // Both parameters are optional; with neither set the query stays empty.
  if (request.NextToken) out.query.emplace_back("continuation-token", *request.NextToken);
  if (request.MaxBuckets) out.query.emplace_back("max-buckets", std::to_string(*request.MaxBuckets));
  return out;
}

Result<ListBucketsResponse> decodeListBuckets(const HttpResponse& response) {
  TV_TRY_ASSIGN(auto document, xml::Document::parse(response.body));
  pugi::xml_node root = document.root();
  // Rejects well-formed XML of another kind, which would otherwise decode as an empty bucket list.
  if (xml::localName(root) != "ListAllMyBucketsResult")
    return failf("unexpected root element {}, expected ListAllMyBucketsResult", xml::localName(root));
  ListBucketsResponse out;
  xml::forEachChild(xml::child(root, "Buckets"), "Bucket", [&](pugi::xml_node bucket) {
    out.Buckets.push_back(Bucket{xml::childText(bucket, "Name"), xml::childText(bucket, "BucketRegion")});
  });
  // Sent back as the continuation-token query parameter when the caller asks for the next page.
  out.NextToken = xml::childText(root, "ContinuationToken");
  return out;
}

OperationRequest encodeGetBucketLocation(const GetBucketLocationRequest& request) {
  return bucketGet("GetBucketLocation", request.Bucket, "location");
}

Result<GetBucketLocationResponse> decodeGetBucketLocation(const HttpResponse& response) {
  TV_TRY_ASSIGN(auto document, xml::Document::parse(response.body));
  pugi::xml_node root = document.root();
  if (xml::localName(root) != "LocationConstraint")
    return failf("unexpected root element {}, expected LocationConstraint", xml::localName(root));
  GetBucketLocationResponse out;
  // childText looks up a named child, so the root's own text is reached by asking its parent, the
  // document node. <LocationConstraint>eu-west-1</LocationConstraint> gives "eu-west-1".
  out.LocationConstraint = xml::childText(root.parent(), "LocationConstraint").value_or("");
  return out;
}

OperationRequest encodeGetBucketNotificationConfiguration(const GetBucketNotificationConfigurationRequest& request) {
  return bucketGet("GetBucketNotificationConfiguration", request.Bucket, "notification");
}

Result<GetBucketNotificationConfigurationResponse> decodeGetBucketNotificationConfiguration(
    const HttpResponse& response) {
  TV_TRY_ASSIGN(auto document, xml::Document::parse(response.body));
  GetBucketNotificationConfigurationResponse out;
  xml::forEachChild(document.root(), "TopicConfiguration", [&](pugi::xml_node topic) {
    // Only the topic is kept; queue or function targets in the same answer are not read.
    out.TopicConfigurations.push_back(TopicConfiguration{xml::childText(topic, "Topic")});
  });
  return out;
}

}  // namespace tv::aws::s3
