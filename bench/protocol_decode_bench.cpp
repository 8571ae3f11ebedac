// CPU cost of decoding one full answer page: 100 Cloud Control resource descriptions (JSON, each
// with its Properties text) and 100 EC2 reservations of one instance each (XML shaped as moto
// and EC2 write them, nested lists included).

#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "aws/services/cloudcontrol_codec.h"
#include "aws/services/ec2_codec.h"

namespace {

// Times the decoding of two synthetic answer pages, one JSON and one XML. Each page builder
// assembles its text from a loop index, so every run decodes identical bytes. Each benchmark
// builds its page once, wraps it in a status 200 response and decodes that same response on every
// iteration, checking the number of decoded entries. The page size and the iteration count then
// give the throughput.
std::string cloudControlPage(int items) {
  std::string body = R"({"TypeName": "AWS::EC2::Volume", "ResourceDescriptions": [)";
  for (int i = 0; i < items; ++i) {
    if (i) body += ", ";
    // The text passes through two layers: fmt turns each doubled brace into one, while the raw
    // string keeps the backslashes, so Properties arrives as a JSON string holding escaped JSON.
    // For i = 10 both ids end in sixteen hex digits, 000000000000000a.
    body += fmt::format(
        R"({{"Identifier": "vol-0{:016x}", "Properties": "{{\"VolumeId\":\"vol-0{:016x}\",\"Size\":8,\"VolumeType\":\"gp3\",)"
        R"(\"AvailabilityZone\":\"us-east-1a\",\"Encrypted\":false,\"Iops\":3000,\"Throughput\":125,)"
        R"(\"Tags\":[{{\"Key\":\"team\",\"Value\":\"storage\"}}]}}"}})",
        i, i);
  }
  body += R"(], "NextToken": "eyJwYWdlIjogMn0="})";
  return body;
}

std::string ec2ReservationPage(int reservations) {
  std::string body =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<DescribeInstancesResponse "
      "xmlns=\"http://ec2.amazonaws.com/doc/2016-11-15/\"><requestId>59dbff89-35bd-4eac-99ed-be587EXAMPLE</requestId>"
      "<reservationSet>";
  for (int i = 0; i < reservations; ++i) {
    // Argument 0 is the index as 17 hex digits and is reused for the reservation, instance, volume
    // and network interface ids. Argument 1 is i % 250, which keeps the last octet of the address
    // within 0 to 249: index 260 would give 10.0.0.10.
    body += fmt::format(
        "<item><reservationId>r-{0:017x}</reservationId><ownerId>123456789012</ownerId><groupSet/><instancesSet><item>"
        "<instanceId>i-{0:017x}</instanceId><imageId>ami-1e749f67</imageId><instanceState><code>16</code><name>running"
        "</name></instanceState><privateDnsName>ip-10-0-0-{1}.ec2.internal</privateDnsName><instanceType>t3.micro"
        "</instanceType><launchTime>2026-12-15T05:13:13.000Z</launchTime><placement><availabilityZone>us-east-1a"
        "</availabilityZone><tenancy>default</tenancy></placement><monitoring><state>disabled</state></monitoring>"
        "<subnetId>subnet-12345678</subnetId><vpcId>vpc-12345678</vpcId><privateIpAddress>10.0.0.{1}</privateIpAddress>"
        "<architecture>x86_64</architecture><rootDeviceType>ebs</rootDeviceType><rootDeviceName>/dev/sda1"
        "</rootDeviceName><blockDeviceMapping><item><deviceName>/dev/sda1</deviceName><ebs><volumeId>vol-{0:017x}"
        "</volumeId><status>attached</status><attachTime>2026-12-15T05:13:13.000Z</attachTime><deleteOnTermination>"
        "true</deleteOnTermination></ebs></item></blockDeviceMapping><tagSet><item><key>kubernetes.io/cluster/prod</"
        "key>"
        "<value>owned</value></item><item><key>Name</key><value>node-{1}</value></item></tagSet><networkInterfaceSet>"
        "<item><networkInterfaceId>eni-{0:017x}</networkInterfaceId><subnetId>subnet-12345678</subnetId><status>in-use"
        "</status><privateIpAddress>10.0.0.{1}</privateIpAddress></item></networkInterfaceSet></item></instancesSet>"
        "</item>",
        i, i % 250);
  }
  body += "</reservationSet><nextToken>r-last</nextToken></DescribeInstancesResponse>";
  return body;
}

void BM_DecodeCloudControlPage(benchmark::State& state) {
  // Built before the loop, so the cost of formatting the page stays out of the measured time.
  tv::aws::HttpResponse response{200, {}, cloudControlPage(100)};
  for (auto _ : state) {
    auto decoded = tv::aws::cloudcontrol::decodeListResources(response);
    // The error test comes first because the result may be dereferenced only when it holds a
    // value. The 100 must match the count given to the page builder above.
    if (!decoded || decoded->ResourceDescriptions.size() != 100) state.SkipWithError("decoding failed");
    benchmark::DoNotOptimize(decoded);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * response.body.size()));
}
BENCHMARK(BM_DecodeCloudControlPage);

void BM_DecodeEc2ReservationPage(benchmark::State& state) {
  tv::aws::HttpResponse response{200, {}, ec2ReservationPage(100)};
  for (auto _ : state) {
    auto decoded = tv::aws::ec2::decodeDescribeInstances(response);
    if (!decoded || decoded->Reservations.size() != 100) state.SkipWithError("decoding failed");
    benchmark::DoNotOptimize(decoded);
  }
  // Every iteration decodes the whole body, so the total is iterations times body size; only the
  // XML text counts.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * response.body.size()));
}
BENCHMARK(BM_DecodeEc2ReservationPage);

}  // namespace
