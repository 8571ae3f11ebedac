// The ec2 and restXml operations: request encodings compared with botocore 1.43's, and recorded
// answers as moto 5.2.1 and the services send them.

#include <gtest/gtest.h>

#include "aws/services/codec_test_support.h"
#include "aws/services/cloudwatch_codec.h"
#include "aws/services/ec2_codec.h"
#include "aws/services/rds_codec.h"
#include "aws/services/s3_codec.h"

namespace tv::aws {
namespace {

using testing::answer;

const HttpHeaders kFormHeaders{{"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"}};

TEST(Ec2CodecTest, FlattensFiltersWithOneBasedIndexes) {
  ec2::DescribeInstancesRequest request;
  request.Filters.push_back({"tag-key", {"kubernetes.io/cluster/prod"}});
  request.NextToken = "r-1";
  OperationRequest tagged = ec2::encodeDescribeInstances(request);
  EXPECT_EQ(tagged.name, "DescribeInstances");
  EXPECT_EQ(tagged.method, "POST");
  EXPECT_EQ(tagged.headers, kFormHeaders);
  EXPECT_EQ(tagged.body,
            "Action=DescribeInstances&Version=2016-11-15&Filter.1.Name=tag-key"
            "&Filter.1.Value.1=kubernetes.io%2Fcluster%2Fprod&NextToken=r-1");

  request.Filters.push_back({"instance-state-name", {"running", "stopped"}});
  request.NextToken.reset();
  EXPECT_EQ(ec2::encodeDescribeInstances(request).body,
            "Action=DescribeInstances&Version=2016-11-15&Filter.1.Name=tag-key"
            "&Filter.1.Value.1=kubernetes.io%2Fcluster%2Fprod&Filter.2.Name=instance-state-name"
            "&Filter.2.Value.1=running&Filter.2.Value.2=stopped");
  EXPECT_EQ(ec2::encodeDescribeInstances({}).body, "Action=DescribeInstances&Version=2016-11-15");
  EXPECT_EQ(ec2::encodeDescribeRegions({}).body, "Action=DescribeRegions&Version=2016-11-15");
}

// moto: nextToken before reservationSet, a namespace without the trailing slash, and nested
// "item" lists inside each instance that must not be taken for instances.
constexpr const char* kMotoInstances =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<DescribeInstancesResponse "
    "xmlns=\"http://ec2.amazonaws.com/doc/2016-11-15\"><nextToken>r-4b75249cfd49e5d45</nextToken>"
    "<reservationSet><item><reservationId>r-4b75249cfd49e5d45</reservationId><ownerId>123456789012</ownerId><groupSet/>"
    "<instancesSet><item><architecture>x86_64</architecture><blockDeviceMapping><item><deviceName>/dev/sda1</"
    "deviceName>"
    "<ebs><volumeId>vol-68da684047547953e</volumeId></ebs></item></blockDeviceMapping><instanceId>i-be38575fe1cd14a27</"
    "instanceId>"
    "<tagSet><item><key>kubernetes.io/cluster/prod</key><value>owned</value></item></tagSet></item>"
    "<item><instanceId>i-0dee11085e5fc5cd8</instanceId></item></instancesSet></item>"
    "<item><reservationId>r-2</reservationId><instancesSet/></item></reservationSet>"
    "<requestId>request-id</requestId></DescribeInstancesResponse>";

TEST(Ec2CodecTest, DecodesReservationsInAnyElementOrder) {
  auto decoded = ec2::decodeDescribeInstances(answer(kMotoInstances, "text/xml"));
  ASSERT_TRUE(decoded) << decoded.error().text();
  EXPECT_EQ(decoded->NextToken, "r-4b75249cfd49e5d45");
  ASSERT_EQ(decoded->Reservations.size(), 2u);
  ASSERT_EQ(decoded->Reservations[0].Instances.size(), 2u);
  EXPECT_EQ(decoded->Reservations[0].Instances[0].InstanceId, "i-be38575fe1cd14a27");
  EXPECT_EQ(decoded->Reservations[0].Instances[1].InstanceId, "i-0dee11085e5fc5cd8");
  EXPECT_TRUE(decoded->Reservations[1].Instances.empty());

  auto lastPage = ec2::decodeDescribeInstances(
      answer("<DescribeInstancesResponse xmlns=\"http://ec2.amazonaws.com/doc/2016-11-15/\"><requestId>x</requestId>"
             "<reservationSet/><nextToken/></DescribeInstancesResponse>"));
  ASSERT_TRUE(lastPage) << lastPage.error().text();
  EXPECT_TRUE(lastPage->Reservations.empty());
  EXPECT_EQ(lastPage->NextToken, "");
}

TEST(Ec2CodecTest, AsksForFullVolumePagesAndReadsEachVolumeSize) {
  ec2::DescribeVolumesRequest request;
  request.MaxResults = 500;
  request.NextToken = "t/1";
  EXPECT_EQ(ec2::encodeDescribeVolumes(request).body,
            "Action=DescribeVolumes&Version=2016-11-15&MaxResults=500&NextToken=t%2F1");
  auto decoded = ec2::decodeDescribeVolumes(
      answer("<DescribeVolumesResponse xmlns=\"http://ec2.amazonaws.com/doc/2016-11-15/\"><requestId>r</requestId>"
             "<volumeSet><item><volumeId>vol-1</volumeId><size>8</size><attachmentSet><item><volumeId>vol-1</volumeId>"
             "<size>99</size></item></attachmentSet></item><item><volumeId>vol-2</volumeId></item></volumeSet>"
             "<nextToken>n</nextToken></DescribeVolumesResponse>"));
  ASSERT_TRUE(decoded) << decoded.error().text();
  ASSERT_EQ(decoded->Volumes.size(), 2u);
  EXPECT_EQ(decoded->Volumes[0].Size, 8);
  EXPECT_FALSE(decoded->Volumes[1].Size);
  EXPECT_EQ(decoded->NextToken, "n");
  EXPECT_EQ(ec2::decodeDescribeVolumes(answer("<DescribeVolumesResponse><volumeSet><item><size>8 GiB</size></item>"
                                              "</volumeSet></DescribeVolumesResponse>"))
                .error()
                .text(),
            "element \"size\" is not a whole number: \"8 GiB\"");
}

TEST(CloudWatchCodecTest, PairsEachValueWithItsTimestampAndRefusesWhatCannotBeSizes) {
  const std::string head = "<GetMetricDataResponse xmlns=\"http://monitoring.amazonaws.com/doc/2010-08-01/\">"
                           "<GetMetricDataResult><MetricDataResults>";
  const std::string tail = "</MetricDataResults><NextToken>p2</NextToken></GetMetricDataResult></GetMetricDataResponse>";
  auto decoded = cloudwatch::decodeGetMetricData(answer(
      head +
      "<member><Id>m0</Id><StatusCode>Complete</StatusCode><Timestamps><member>2026-12-17T00:00:00Z</member>"
      "<member>2026-12-16T00:00:00Z</member></Timestamps><Values><member>4096.0</member><member>1.5E10</member>"
      "</Values></member><member><Id>m1</Id><StatusCode>Complete</StatusCode><Timestamps/><Values/></member>" +
      tail));
  ASSERT_TRUE(decoded) << decoded.error().text();
  ASSERT_EQ(decoded->MetricDataResults.size(), 2u);
  const auto& first = decoded->MetricDataResults[0];
  EXPECT_EQ(first.Id, "m0");
  EXPECT_EQ(first.Values, (std::vector<double>{4096.0, 1.5e10}));
  ASSERT_EQ(first.Timestamps.size(), 2u);
  EXPECT_GT(first.Timestamps[0], first.Timestamps[1]);
  EXPECT_TRUE(decoded->MetricDataResults[1].Values.empty());
  EXPECT_EQ(decoded->NextToken, "p2");

  const std::string oneStamp = "<member><Id>m0</Id><Timestamps><member>2026-12-17T00:00:00Z</member></Timestamps>";
  struct Case {
    std::string values;
    std::string error;
  };
  for (const Case& c : {Case{"<Values><member>1</member><member>2</member></Values>", "metric m0 has 2 values for 1 timestamps"},
                        Case{"<Values><member>12 GB</member></Values>", "a metric value is not a number: \"12 GB\""}}) {
    auto refused = cloudwatch::decodeGetMetricData(answer(head + oneStamp + c.values + "</member>" + tail));
    ASSERT_FALSE(refused) << c.values;
    EXPECT_EQ(refused.error().text(), c.error);
  }
}

TEST(RdsCodecTest, ReadsEngineAndAllocatedStorageOfInstancesAndClusters) {
  auto instances = rds::decodeDescribeDBInstances(
      answer("<DescribeDBInstancesResponse xmlns=\"http://rds.amazonaws.com/doc/2014-10-31/\"><DescribeDBInstancesResult>"
             "<DBInstances><DBInstance><DBInstanceIdentifier>db-1</DBInstanceIdentifier><Engine>postgres</Engine>"
             "<AllocatedStorage>20</AllocatedStorage></DBInstance><DBInstance><DBInstanceIdentifier>a-1</DBInstanceIdentifier>"
             "<Engine>aurora-mysql</Engine></DBInstance></DBInstances><Marker>next</Marker></DescribeDBInstancesResult>"
             "</DescribeDBInstancesResponse>"));
  ASSERT_TRUE(instances) << instances.error().text();
  ASSERT_EQ(instances->DBInstances.size(), 2u);
  EXPECT_EQ(instances->DBInstances[0].AllocatedStorage, 20);
  EXPECT_EQ(instances->DBInstances[1].Engine, "aurora-mysql");
  EXPECT_FALSE(instances->DBInstances[1].AllocatedStorage);
  EXPECT_EQ(instances->NextToken, "next");

  auto clusters = rds::decodeDescribeDBClusters(
      answer("<DescribeDBClustersResponse><DescribeDBClustersResult><DBClusters><DBCluster>"
             "<DBClusterIdentifier>aurora-1</DBClusterIdentifier><Engine>aurora-postgresql</Engine>"
             "<AllocatedStorage>1</AllocatedStorage></DBCluster></DBClusters></DescribeDBClustersResult>"
             "</DescribeDBClustersResponse>"));
  ASSERT_TRUE(clusters) << clusters.error().text();
  ASSERT_EQ(clusters->DBClusters.size(), 1u);
  EXPECT_EQ(clusters->DBClusters[0].DBClusterIdentifier, "aurora-1");
  EXPECT_FALSE(clusters->NextToken);
}

TEST(Ec2CodecTest, DecodesRegionsInOrder) {
  auto decoded = ec2::decodeDescribeRegions(
      answer("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<DescribeRegionsResponse "
             "xmlns=\"http://ec2.amazonaws.com/doc/2016-11-15\">"
             "<regionInfo><item><optInStatus>opt-in-not-required</optInStatus><regionName>us-east-1</regionName>"
             "<regionEndpoint>ec2.us-east-1.amazonaws.com</regionEndpoint></item><item><regionName>eu-west-1</"
             "regionName></item>"
             "<item><optInStatus>opted-in</optInStatus></item></regionInfo><requestId>request-id</requestId></"
             "DescribeRegionsResponse>"));
  ASSERT_TRUE(decoded) << decoded.error().text();
  ASSERT_EQ(decoded->Regions.size(), 3u);
  EXPECT_EQ(decoded->Regions[0].RegionName, "us-east-1");
  EXPECT_EQ(decoded->Regions[1].RegionName, "eu-west-1");
  EXPECT_FALSE(decoded->Regions[2].RegionName);
}

TEST(Ec2CodecTest, RejectsAnswersOfAnotherShape) {
  EXPECT_EQ(ec2::decodeDescribeInstances(answer("<DescribeRegionsResponse/>")).error().text(),
            "unexpected root element DescribeRegionsResponse, expected DescribeInstancesResponse");
  EXPECT_EQ(
      ec2::decodeDescribeRegions(answer("<html><body>Service Unavailable</body></html>", "text/html")).error().text(),
      "the body is an HTML page");
  EXPECT_EQ(ec2::decodeDescribeInstances(answer("<DescribeInstancesResponse><reservationSet><item>")).error().text(),
            "invalid XML: Start-end tags mismatch at offset 48");
  EXPECT_EQ(ec2::decodeDescribeInstances(
                answer("<Response><Errors><Error><Code>RequestLimitExceeded</Code><Message>slow down</Message></Error>"
                       "</Errors><RequestID>r</RequestID></Response>"))
                .error()
                .text(),
            "the body is an error: RequestLimitExceeded: slow down");
}

TEST(S3CodecTest, EncodesBucketSubresourceGets) {
  s3::GetBucketLocationRequest location;
  location.Bucket = "my.bucket";
  OperationRequest request = s3::encodeGetBucketLocation(location);
  EXPECT_EQ(request.name, "GetBucketLocation");
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.path, "/");
  EXPECT_EQ(request.bucket, "my.bucket");
  EXPECT_EQ(request.query, (decltype(request.query){{"location", ""}}));
  EXPECT_TRUE(request.headers.empty());
  EXPECT_TRUE(request.body.empty());

  s3::GetBucketNotificationConfigurationRequest notification;
  notification.Bucket = "b";
  OperationRequest notify = s3::encodeGetBucketNotificationConfiguration(notification);
  EXPECT_EQ(notify.name, "GetBucketNotificationConfiguration");
  EXPECT_EQ(notify.bucket, "b");
  EXPECT_EQ(notify.query, (decltype(notify.query){{"notification", ""}}));
}

TEST(S3CodecTest, DecodesLocationConstraint) {
  struct Case {
    const char* body;
    const char* expected;
  };
  for (const Case& c : {
           Case{"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<LocationConstraint "
                "xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\">eu-west-1</LocationConstraint>",
                "eu-west-1"},
           Case{"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<LocationConstraint "
                "xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\"/>",
                ""},
           Case{"<LocationConstraint>EU</LocationConstraint>", "EU"},
       }) {
    auto decoded = s3::decodeGetBucketLocation(answer(c.body, "application/xml"));
    ASSERT_TRUE(decoded) << decoded.error().text();
    EXPECT_EQ(decoded->LocationConstraint, c.expected) << c.body;
  }
  EXPECT_EQ(s3::decodeGetBucketLocation(answer("<ListAllMyBucketsResult/>")).error().text(),
            "unexpected root element ListAllMyBucketsResult, expected LocationConstraint");
  EXPECT_EQ(s3::decodeGetBucketLocation(answer("")).error().text(), "empty response body");
}

TEST(S3CodecTest, DecodesTopicConfigurationsUnderAnyRoot) {
  auto configured = s3::decodeGetBucketNotificationConfiguration(answer(
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<NotificationConfiguration "
      "xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\">"
      "<QueueConfiguration><Id>q</Id><Queue>arn:aws:sqs:us-east-1:123456789012:q</Queue><Event>s3:ObjectCreated:*</"
      "Event>"
      "</QueueConfiguration><TopicConfiguration><Id>t0</Id><Event>s3:ObjectCreated:*</Event></TopicConfiguration>"
      "<TopicConfiguration><Id>t1</Id><Topic>arn:aws:sns:us-east-1:123456789012:t1</Topic><Event>s3:ObjectCreated:*</"
      "Event>"
      "<Event>s3:ObjectRemoved:*</Event><Filter><S3Key><FilterRule><Name>prefix</Name><Value>logs/</Value></FilterRule>"
      "</S3Key></Filter></TopicConfiguration><EventBridgeConfiguration/></NotificationConfiguration>",
      "application/xml"));
  ASSERT_TRUE(configured) << configured.error().text();
  ASSERT_EQ(configured->TopicConfigurations.size(), 2u);
  EXPECT_FALSE(configured->TopicConfigurations[0].TopicArn);
  EXPECT_EQ(configured->TopicConfigurations[1].TopicArn, "arn:aws:sns:us-east-1:123456789012:t1");

  auto motoEmpty = s3::decodeGetBucketNotificationConfiguration(
      answer("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<GetBucketNotificationResponse "
             "xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\"/>"));
  ASSERT_TRUE(motoEmpty) << motoEmpty.error().text();
  EXPECT_TRUE(motoEmpty->TopicConfigurations.empty());

  EXPECT_EQ(s3::decodeGetBucketNotificationConfiguration(
                answer("<Error><Code>InternalError</Code><Message>We encountered an internal error.</Message></Error>"))
                .error()
                .text(),
            "the body is an error: InternalError: We encountered an internal error.");
}

}  // namespace
}  // namespace tv::aws
