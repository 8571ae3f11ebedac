/*
 * Sums the sizes of the EBS volumes that DescribeVolumes lists, page by page, into one byte total.
 * Call runs the paging and stores the finished outcome in result_, and GetResult hands out a copy
 * of it, so Call has to come first. The sum lives in a local value, and an error on the way
 * replaces it.
 */
#include "counter/ebs_gauge.h"

#include <utility>

#include "counter/gauge_outcome.h"
#include "counter/paging.h"

namespace tv {
namespace {

constexpr const char* kEbsClass = "AWS::EC2::Volume";
constexpr const char* kEbsMeasure = "provisioned bytes";
// The largest page DescribeVolumes gives: one request per 500 volumes.
constexpr std::int32_t kVolumesPerPage = 500;

Result<counter::Measured> provisionedBytes(EC2Client& client) {
  counter::Measured measured;
  aws::ec2::DescribeVolumesRequest request;
  request.MaxResults = kVolumesPerPage;
  Status listed = counter::forEachPage(
      std::move(request), {"EC2", "DescribeVolumes", counter::EmptyToken::Ends},
      [&client](const auto& page) {
        return counter::wrapFailure(client.DescribeVolumes(page), "failed to describe EBS volumes");
      },
      [&measured](const aws::ec2::DescribeVolumesResponse& response) -> Status {
        for (const auto& volume : response.Volumes) {
          const std::string name = "volume " + volume.VolumeId.value_or("(no id)");
          // A volume without a size fails the measure; counted as zero, it would make the total
          // too low without notice.
          if (!volume.Size) return failf("{} is listed without a size", name);
          TV_TRY(counter::addGiB(measured.bytes, *volume.Size, name));
        }
        return {};
      });
  TV_TRY(listed);
  return measured;
}

}  // namespace

EbsGauge::EbsGauge(std::shared_ptr<EC2Client> client) : client_(std::move(client)) {}

void EbsGauge::Call() { result_ = counter::finishMeasure(provisionedBytes(*client_), kEbsClass, kEbsMeasure); }

CapacityResult EbsGauge::GetResult() { return result_; }

std::unique_ptr<EbsGauge> NewEbsGauge(std::shared_ptr<EC2Client> client) {
  return std::make_unique<EbsGauge>(std::move(client));
}

}  // namespace tv
