/*
 * Encodes the RDS describe calls as form bodies and decodes their XML answers. Both encoders share
 * pagedRequest, and both decoders unwrap the answer with rdsResultOf before walking the records.
 * RDS calls its page token Marker, which the typed requests and responses carry as NextToken, so
 * the renaming happens here in both directions.
 */
#include "aws/services/rds_codec.h"

#include <fmt/format.h>

#include "aws/protocol/query_protocol.h"
#include "aws/protocol/xml_reader.h"

namespace tv::aws::rds {

namespace {

constexpr std::string_view kRdsApiVersion = "2014-10-31";

// Steps from <DescribeDBInstancesResponse> to the <DescribeDBInstancesResult> inside it. Only the
// root's name is checked; a missing result element is not reported here. The returned node is a
// handle into the document, which must outlive it.
Result<pugi::xml_node> rdsResultOf(const xml::Document& document, std::string_view operation) {
  if (xml::localName(document.root()) != fmt::format("{}Response", operation))
    return failf("unexpected root element {}, expected {}Response", xml::localName(document.root()), operation);
  return xml::child(document.root(), fmt::format("{}Result", operation));
}

OperationRequest pagedRequest(std::string_view operation, const std::optional<std::int32_t>& maxRecords,
                              const std::optional<std::string>& marker) {
  FormBody body = actionBody(operation, kRdsApiVersion);
  // Form values are text, hence the conversion; an unset limit or marker is left out of the body.
  if (maxRecords) body.add("MaxRecords", std::to_string(*maxRecords));
  if (marker) body.add("Marker", *marker);
  return makeFormRequest(std::string(operation), body);
}

}  // namespace

const ServiceInfo& serviceInfo() {
  static const ServiceInfo info{"RDS", "rds", "rds", Protocol::AwsQuery};
  return info;
}

OperationRequest encodeDescribeDBInstances(const DescribeDBInstancesRequest& request) {
  return pagedRequest("DescribeDBInstances", request.MaxRecords, request.NextToken);
}

Result<DescribeDBInstancesResponse> decodeDescribeDBInstances(const HttpResponse& response) {
  TV_TRY_ASSIGN(auto document, xml::Document::parse(response.body));
  TV_TRY_ASSIGN(pugi::xml_node result, rdsResultOf(document, "DescribeDBInstances"));
  DescribeDBInstancesResponse out;
  // Holds the first error met during the walk, because the callback returns nothing and cannot end
  // the decoder itself.
  Status decoded;
  xml::forEachChild(xml::child(result, "DBInstances"), "DBInstance", [&](pugi::xml_node item) {
    // The walk goes on after a failure, so the remaining instances are skipped to keep the first
    // error.
    if (!decoded) return;
    DBInstance instance{xml::childText(item, "DBInstanceIdentifier"), xml::childText(item, "Engine"), std::nullopt};
    // Unlike the text fields, the number can fail to parse, and that fails the whole answer.
    auto allocated = xml::childInt64(item, "AllocatedStorage");
    if (!allocated) {
      decoded = std::unexpected(std::move(allocated).error());
      return;
    }
    instance.AllocatedStorage = *allocated;
    out.DBInstances.push_back(std::move(instance));
  });
  // Must come after the walk: it turns a stored error into the return value, so a partial list is
  // never returned.
  TV_TRY(decoded);
  out.NextToken = xml::childText(result, "Marker");
  return out;
}

OperationRequest encodeDescribeDBClusters(const DescribeDBClustersRequest& request) {
  return pagedRequest("DescribeDBClusters", request.MaxRecords, request.NextToken);
}

Result<DescribeDBClustersResponse> decodeDescribeDBClusters(const HttpResponse& response) {
  TV_TRY_ASSIGN(auto document, xml::Document::parse(response.body));
  TV_TRY_ASSIGN(pugi::xml_node result, rdsResultOf(document, "DescribeDBClusters"));
  DescribeDBClustersResponse out;
  xml::forEachChild(xml::child(result, "DBClusters"), "DBCluster", [&](pugi::xml_node item) {
    // Only text is read from a cluster, so this walk needs no error status.
    out.DBClusters.push_back(DBCluster{xml::childText(item, "DBClusterIdentifier"), xml::childText(item, "Engine")});
  });
  out.NextToken = xml::childText(result, "Marker");
  return out;
}

}  // namespace tv::aws::rds
