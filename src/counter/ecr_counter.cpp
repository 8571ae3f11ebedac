#include "counter/ecr_counter.h"

#include <unordered_set>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "counter/gauge_outcome.h"
#include "counter/outcome.h"
#include "counter/paging.h"
#include "counter/paging_together.h"

namespace tv {
namespace {

constexpr const char* kEcrCounterClass = "AWS::ECR::Repository";

// The most images one DescribeImages page holds.
constexpr std::int32_t kImagesPerPage = 1000;

// One repository's listing (for the count) or description (for the size), paged in step with
// those of the other repositories of its page.
struct ImagePaging {
  std::size_t repository;  // index into the page's repository names
  aws::ecr::ImagePageRequest request;
  std::unordered_set<std::string> tokens;  // the page tokens it has returned

  bool lists() const { return std::holds_alternative<aws::ecr::ListImagesRequest>(request); }
};

// The failure of the first repository, in listing order, among those of one kind of paging. Once
// one has failed, the pagings of the repositories after it no longer matter; those before go on,
// since one of them may still fail first.
class FirstFailure {
 public:
  void offer(std::size_t repository, Error error) {
    if (!failure_ || repository < failure_->first) failure_.emplace(repository, std::move(error));
  }
  bool settles(std::size_t repository) const { return failure_ && repository > failure_->first; }
  explicit operator bool() const { return failure_.has_value(); }
  Error error() && { return std::move(failure_->second); }

 private:
  std::optional<std::pair<std::size_t, Error>> failure_;
};

std::optional<std::string>& nextToken(aws::ecr::ImagePageResponse& page) {
  return std::visit([](auto& answer) -> std::optional<std::string>& { return answer.NextToken; }, page);
}

void setNextToken(aws::ecr::ImagePageRequest& request, std::optional<std::string> token) {
  std::visit([&token](auto& asked) { asked.NextToken = std::move(token); }, request);
}

// Adds one page's images to the count, or their sizes to the bytes; true when the paging has more
// pages, its request then asking for the next.
Result<bool> takeImagePage(ImagePaging& paging, Result<aws::ecr::ImagePageResponse>& answer,
                           const std::string& repositoryName, std::int64_t& count, std::int64_t& bytes) {
  if (!answer) return std::unexpected(std::move(answer).error());
  std::optional<std::string>& next = nextToken(*answer);
  // An empty token is a token like any other: the listing goes on.
  if (next && !paging.tokens.insert(*next).second) {
    return failf("ECR {} returned a page token it had returned before", paging.lists() ? "ListImages" : "DescribeImages");
  }
  if (const auto* listed = std::get_if<aws::ecr::ListImagesResponse>(&*answer)) {
    count += static_cast<std::int64_t>(listed->ImageIds.size());
  } else {
    for (const auto& image : std::get<aws::ecr::DescribeImagesResponse>(*answer).ImageDetails) {
      const std::string name =
          fmt::format("image {} in repository {}", image.ImageDigest.value_or("(no digest)"), repositoryName);
      if (!image.ImageSizeInBytes) return failf("{} is described without its size", name);
      TV_TRY(counter::addBytes(bytes, *image.ImageSizeInBytes, name));
    }
  }
  if (!next) return false;
  setNextToken(paging.request, std::move(next));
  return true;
}

}  // namespace

EcrCounter::EcrCounter(std::shared_ptr<ECRClient> client, bool measureBytes)
    : Client(std::move(client)), Result(counter::presetResult(kEcrCounterClass)), measureBytes_(measureBytes) {}

void EcrCounter::Call() {
  Result = counter::finishCount(ecrCount(), kEcrCounterClass, permissionSuggestion);
  if (!measureBytes_) return;
  tv::Result<counter::Measured> measured = counter::Measured{.bytes = bytes_, .asOf = ""};
  if (Result.Error) {
    measured = std::unexpected(Error::wrap(*Result.Error, "the images could not be counted"));
  } else if (sizeError_) {
    measured = std::unexpected(*sizeError_);
  }
  capacity_ = counter::finishMeasure(std::move(measured), kEcrCounterClass, "compressed image bytes");
}

CounterResult EcrCounter::GetResult() { return Result; }

tv::Result<std::int64_t> EcrCounter::ecrCount() {
  std::int64_t total = 0;
  TV_TRY(counter::forEachPage(
      aws::ecr::DescribeRepositoriesRequest{}, {"ECR", "DescribeRepositories", counter::EmptyToken::Continues},
      [this](const auto& page) {
        return counter::wrapFailure(Client->DescribeRepositories(page), "failed to list ECR repositories");
      },
      [this, &total](const aws::ecr::DescribeRepositoriesResponse& response) -> Status {
        std::vector<std::string> named;
        for (const auto& repository : response.Repositories) {
          // An entry without a name names no repository whose images could be listed.
          if (!repository.RepositoryName.value_or("").empty()) named.push_back(*repository.RepositoryName);
        }
        TV_TRY_ASSIGN(std::int64_t images, readImagesOfPage(named));
        total += images;
        return {};
      }));
  return total;
}

// The images of a page's repositories: their listings for the count and, when sizes are asked
// for, their descriptions, all side by side, each repository's pages in step with the others'
// (the first pages of all, then the next pages of those that have more). Counts and sizes fail
// as they would one repository after another: with the first repository, in listing order, whose
// listing (or description) failed. A size that fails never changes the count.
tv::Result<std::int64_t> EcrCounter::readImagesOfPage(const std::vector<std::string>& repositoryNames) {
  std::vector<ImagePaging> going;
  for (std::size_t i = 0; i < repositoryNames.size(); ++i) {
    going.push_back({i, aws::ecr::ListImagesRequest{repositoryNames[i], std::nullopt}, {}});
  }
  if (measureBytes_ && !sizeError_) {
    for (std::size_t i = 0; i < repositoryNames.size(); ++i) {
      going.push_back({i, aws::ecr::DescribeImagesRequest{repositoryNames[i], kImagesPerPage, std::nullopt}, {}});
    }
  }
  std::int64_t count = 0;
  FirstFailure countFailure;
  FirstFailure sizeFailure;
  auto matters = [&](const ImagePaging& paging) {
    return paging.lists() ? !countFailure.settles(paging.repository)
                          : !countFailure && !sizeFailure.settles(paging.repository);
  };
  while (!going.empty()) {
    std::vector<aws::ecr::ImagePageRequest> round;
    for (const ImagePaging& paging : going) round.push_back(paging.request);
    std::vector<ImagePaging> more;
    (void)counter::forEachAnswer(
        std::span<const aws::ecr::ImagePageRequest>(round),
        [this](auto slice) { return Client->ImagePagesBatch(slice); },
        [&](std::size_t i, tv::Result<aws::ecr::ImagePageResponse>& answer) -> Status {
          ImagePaging& paging = going[i];
          const std::string& repositoryName = repositoryNames[paging.repository];
          FirstFailure& failures = paging.lists() ? countFailure : sizeFailure;
          auto taken = takeImagePage(paging, answer, repositoryName, count, bytes_);
          if (!taken) {
            failures.offer(paging.repository,
                           Error::wrap(std::move(taken).error(), "failed to {} images in repository {}",
                                       paging.lists() ? "list" : "describe", repositoryName));
          } else if (*taken) {
            more.push_back(std::move(paging));
          }
          return {};
        });
    std::erase_if(more, [&](const ImagePaging& paging) { return !matters(paging); });
    going = std::move(more);
  }
  if (countFailure) return std::unexpected(std::move(countFailure).error());
  if (sizeFailure) sizeError_ = std::move(sizeFailure).error();
  return count;
}

std::string EcrCounter::permissionSuggestion() {
  return "\nTo scan ECR repositories, the provided credentials must have the following permissions:\n"
         "  - ecr:DescribeRepositories\n  - ecr:ListImages\n";
}

std::unique_ptr<EcrCounter> NewEcrCounter(std::shared_ptr<ECRClient> client, bool measureBytes) {
  return std::make_unique<EcrCounter>(std::move(client), measureBytes);
}

}  // namespace tv
