// EcrCounter and EcrPublicCounter work alike over different services; one typed suite runs the
// same paging scripts against both.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "counter/diag_capture_for_tests.h"
#include "counter/ecr_counter.h"
#include "counter/ecr_public_counter.h"
#include "mocks.h"

namespace tv {
namespace {

using ::testing::_;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::Field;
using ::testing::InSequence;
using ::testing::IsEmpty;
using ::testing::Return;

// The suite names its registry's types, texts and helpers only through this struct, so a member
// added or renamed here needs its twin in PublicRegistry or the typed tests stop compiling.
struct PrivateRegistry {
  using Client = testing::MockECRClient;
  using RepositoriesRequest = aws::ecr::DescribeRepositoriesRequest;
  using RepositoriesResponse = aws::ecr::DescribeRepositoriesResponse;
  using ImagesRequest = aws::ecr::ListImagesRequest;
  using ImagesResponse = aws::ecr::ListImagesResponse;
  static constexpr const char* kClass = "AWS::ECR::Repository";
  static constexpr const char* kListingError = "failed to list ECR repositories";
  static constexpr const char* kImagesError = "failed to list images in repository";
  // Compared as a whole with PermissionSuggestion, so the leading newline, the indents and the
  // order of the permissions all count.
  static constexpr const char* kPermissionText =
      "\nTo scan ECR repositories, the provided credentials must have the following permissions:\n"
      "  - ecr:DescribeRepositories\n  - ecr:ListImages\n";

  static std::unique_ptr<Counter> make(std::shared_ptr<Client> client) { return NewEcrCounter(client); }
  // Hands the expectation back by reference so that the caller can attach its answer. Both fields
  // must match: a token of std::nullopt matches only a request that carries no token, which is not
  // the same as one carrying an empty token.
  static auto& expectImages(Client& client, const std::string& repository, std::optional<std::string> token) {
    return EXPECT_CALL(client, ListImages(AllOf(Field(&ImagesRequest::RepositoryName, repository),
                                                Field(&ImagesRequest::NextToken, token))));
  }
  // The entries stay default-constructed, since these tests look only at how many a page holds:
  // images(3, "a2") is a page of three with another to follow.
  static ImagesResponse images(int count, std::optional<std::string> next) {
    ImagesResponse response;
    response.ImageIds.resize(static_cast<size_t>(count));
    response.NextToken = std::move(next);
    return response;
  }
};

// The counterpart of PrivateRegistry for the public service. Its images are counted from
// DescribeImages and the ImageDetails of the answer, where the private one uses ListImages and
// ImageIds; the member names are the same so that one test body serves both.
struct PublicRegistry {
  using Client = testing::MockECRPublicClient;
  using RepositoriesRequest = aws::ecrpublic::DescribeRepositoriesRequest;
  using RepositoriesResponse = aws::ecrpublic::DescribeRepositoriesResponse;
  using ImagesRequest = aws::ecrpublic::DescribeImagesRequest;
  using ImagesResponse = aws::ecrpublic::DescribeImagesResponse;
  static constexpr const char* kClass = "AWS::ECR::PublicRepository";
  static constexpr const char* kListingError = "failed to list public ECR repositories";
  static constexpr const char* kImagesError = "failed to describe images in repository";
  static constexpr const char* kPermissionText =
      "\nTo scan public ECR repositories, the provided credentials must have the following permissions:\n"
      "  - ecr-public:DescribeRepositories\n  - ecr-public:DescribeImages\n";

  static std::unique_ptr<Counter> make(std::shared_ptr<Client> client) { return NewEcrPublicCounter(client); }
  static auto& expectImages(Client& client, const std::string& repository, std::optional<std::string> token) {
    return EXPECT_CALL(client, DescribeImages(AllOf(Field(&ImagesRequest::RepositoryName, repository),
                                                    Field(&ImagesRequest::NextToken, token))));
  }
  static ImagesResponse images(int count, std::optional<std::string> next) {
    ImagesResponse response;
    response.ImageDetails.resize(static_cast<size_t>(count));
    response.NextToken = std::move(next);
    return response;
  }
};

// Carries the AWS code beside the text, so a test can check that wrapping puts a prefix before the
// text yet keeps awsCode readable.
Error throttled() {
  return Error("ThrottlingException: rate exceeded", AwsErrorDetails{"ThrottlingException", 400, "r"});
}

// Holds the mock client and the script helpers. A test sets its expectations first and calls run()
// last, because the counter sends its requests during Call.
template <typename Registry>
class RegistryCounterTest : public ::testing::Test {
 protected:
  using Client = typename Registry::Client;

  // Matches on the token alone, so the first page is expected with std::nullopt and each later one
  // with the token the page before it returned.
  auto& expectRepositories(std::optional<std::string> token) {
    return EXPECT_CALL(*client_, DescribeRepositories(Field(&Registry::RepositoriesRequest::NextToken, token)));
  }
  // Every name given is set, even an empty one. An entry with no name at all has to be appended to
  // the response by hand.
  static typename Registry::RepositoriesResponse repositories(std::vector<std::string> names,
                                                              std::optional<std::string> next) {
    typename Registry::RepositoriesResponse response;
    for (auto& name : names) response.Repositories.emplace_back().RepositoryName = std::move(name);
    response.NextToken = std::move(next);
    return response;
  }
  // The class is checked before Call, so it has to be known without any request. The messages are
  // copied into the fixture because the capture ends with this function, while the tests read them
  // afterwards.
  CounterResult run() {
    auto counter = Registry::make(client_);
    EXPECT_EQ(counter->GetResult().CounterClass, Registry::kClass);
    testing::DiagCapture diag;
    counter->Call();
    diagMessages_ = diag.messages();
    return counter->GetResult();
  }

  std::shared_ptr<Client> client_ = std::make_shared<Client>();
  std::vector<std::string> diagMessages_;
};

using Registries = ::testing::Types<PrivateRegistry, PublicRegistry>;
// Each TYPED_TEST below runs once per registry. The fixture is then a dependent base, which is why
// its members are reached through this->.
TYPED_TEST_SUITE(RegistryCounterTest, Registries);

TYPED_TEST(RegistryCounterTest, NoRepositoriesIsOneRequest) {
  // WillOnce also sets the limit: a second DescribeRepositories request would fail the test.
  this->expectRepositories(std::nullopt).WillOnce(Return(this->repositories({}, std::nullopt)));
  CounterResult result = this->run();
  EXPECT_EQ(result.Count, 0);
  EXPECT_FALSE(result.Error);
  EXPECT_THAT(this->diagMessages_, IsEmpty());
}

// All the repositories are listed first; then the images of all of them, whatever page each came
// on, side by side: the first pages of all, then the next pages of those that have more.
TYPED_TEST(RegistryCounterTest, PagesAllRepositoriesThenTheirImagesTogether) {
  // Puts every expectation below into one order, so the page for r1 has to be requested before the
  // first image page, and b's second page only after c's first.
  InSequence inOrder;
  this->expectRepositories(std::nullopt).WillOnce(Return(this->repositories({"a", "b"}, "r1")));
  this->expectRepositories("r1").WillOnce(Return(this->repositories({"c"}, std::nullopt)));
  TypeParam::expectImages(*this->client_, "a", std::nullopt).WillOnce(Return(TypeParam::images(3, std::nullopt)));
  TypeParam::expectImages(*this->client_, "b", std::nullopt).WillOnce(Return(TypeParam::images(1000, "i1")));
  TypeParam::expectImages(*this->client_, "c", std::nullopt).WillOnce(Return(TypeParam::images(2, std::nullopt)));
  TypeParam::expectImages(*this->client_, "b", "i1").WillOnce(Return(TypeParam::images(5, std::nullopt)));
  CounterResult result = this->run();
  // 3 for a, 1000 + 5 for the two pages of b, and 2 for c.
  EXPECT_EQ(result.Count, 1010);
  EXPECT_FALSE(result.Error);
  EXPECT_EQ(result.PermissionSuggestion, "");
}

TYPED_TEST(RegistryCounterTest, EntriesWithoutANameAreSkipped) {
  InSequence inOrder;
  // With the entry appended below, the page holds four: two usable names, one empty and one unset.
  // Only a and b may lead to image requests; a request for an empty name would match no
  // expectation and fail the test.
  auto page = this->repositories({"a", "", "b"}, std::nullopt);
  page.Repositories.emplace_back();  // no repositoryName at all
  this->expectRepositories(std::nullopt).WillOnce(Return(page));
  TypeParam::expectImages(*this->client_, "a", std::nullopt).WillOnce(Return(TypeParam::images(2, std::nullopt)));
  TypeParam::expectImages(*this->client_, "b", std::nullopt).WillOnce(Return(TypeParam::images(3, std::nullopt)));
  CounterResult result = this->run();
  EXPECT_EQ(result.Count, 5);
  EXPECT_FALSE(result.Error);
  EXPECT_THAT(this->diagMessages_, IsEmpty());
}

TYPED_TEST(RegistryCounterTest, EmptyTokensAreSentBackAtBothLevels) {
  InSequence inOrder;
  // The token is present though empty, so paging has to go on. Only an absent token ends it, and a
  // loop that tested for an empty string would stop here and miss the second page.
  this->expectRepositories(std::nullopt).WillOnce(Return(this->repositories({"a"}, "")));
  this->expectRepositories("").WillOnce(Return(this->repositories({}, std::nullopt)));
  TypeParam::expectImages(*this->client_, "a", std::nullopt).WillOnce(Return(TypeParam::images(1, "")));
  // The second image page is expected with the empty token itself, not with none. Each page holds
  // one image, hence the count of 2.
  TypeParam::expectImages(*this->client_, "a", "").WillOnce(Return(TypeParam::images(1, std::nullopt)));
  EXPECT_EQ(this->run().Count, 2);
}

TYPED_TEST(RegistryCounterTest, ImageFailureDropsEverythingAndNamesTheRepository) {
  InSequence inOrder;
  this->expectRepositories(std::nullopt).WillOnce(Return(this->repositories({"first", "second", "third"}, "r1")));
  // An empty last page still has to be fetched before any images are read, as the names are
  // gathered from all pages first.
  this->expectRepositories("r1").WillOnce(Return(this->repositories({}, std::nullopt)));
  TypeParam::expectImages(*this->client_, "first", std::nullopt).WillOnce(Return(TypeParam::images(12, std::nullopt)));
  TypeParam::expectImages(*this->client_, "second", std::nullopt).WillOnce(Return(std::unexpected(throttled())));
  // The repositories are listed side by side: the third is asked before the second's answer is read.
  TypeParam::expectImages(*this->client_, "third", std::nullopt).WillOnce(Return(TypeParam::images(1, std::nullopt)));
  CounterResult result = this->run();
  // The wrapped text is the registry's own prefix, the repository's name, then the service's error
  // unchanged.
  const std::string error = std::string(TypeParam::kImagesError) + " second: ThrottlingException: rate exceeded";
  // The 12 images of the first repository and the 1 of the third were read, yet a failed count
  // reports none of them.
  EXPECT_EQ(result.Count, 0);
  ASSERT_TRUE(result.Error);
  EXPECT_EQ(result.Error->text(), error);
  // The code has to survive the wrapping, and the permission text has to come with the failure.
  EXPECT_EQ(result.Error->awsCode(), "ThrottlingException");
  EXPECT_EQ(result.PermissionSuggestion, TypeParam::kPermissionText);
  // Exactly one message, with the class before the same text the result carries.
  EXPECT_THAT(this->diagMessages_, ElementsAre(std::string("Error counting ") + TypeParam::kClass + ": " + error));
}

// A page of repositories that fails ends the listing; the images of the repositories listed before
// it are still read, since read page by page one of them would have failed first.
TYPED_TEST(RegistryCounterTest, RepositoryListingFailureIsWrappedOnce) {
  InSequence inOrder;
  this->expectRepositories(std::nullopt).WillOnce(Return(this->repositories({"a"}, "r1")));
  this->expectRepositories("r1").WillOnce(Return(std::unexpected(throttled())));
  // countImagesOfRepositories reads the images of a only to see whether they fail. They do not, so
  // the 4 are thrown away and the listing error is returned.
  TypeParam::expectImages(*this->client_, "a", std::nullopt).WillOnce(Return(TypeParam::images(4, std::nullopt)));
  CounterResult result = this->run();
  EXPECT_EQ(result.Count, 0);
  ASSERT_TRUE(result.Error);
  // The prefix stands once before the service's text, without a repository name, since the failure
  // belongs to the listing and not to one repository.
  EXPECT_EQ(result.Error->text(), std::string(TypeParam::kListingError) + ": ThrottlingException: rate exceeded");
  EXPECT_EQ(result.PermissionSuggestion, TypeParam::kPermissionText);
  EXPECT_EQ(this->diagMessages_.size(), 1u);
}

TYPED_TEST(RegistryCounterTest, AnImageFailureBeforeAFailedRepositoryPageIsTheOneReported) {
  InSequence inOrder;
  this->expectRepositories(std::nullopt).WillOnce(Return(this->repositories({"a"}, "r1")));
  // This failure comes first in time, but a was listed on the page before it. Reading page by page
  // would have met a's image failure first, so "connection reset" must not show up in the result.
  this->expectRepositories("r1").WillOnce(Return(std::unexpected(Error("connection reset"))));
  TypeParam::expectImages(*this->client_, "a", std::nullopt).WillOnce(Return(std::unexpected(throttled())));
  CounterResult result = this->run();
  ASSERT_TRUE(result.Error);
  EXPECT_EQ(result.Error->text(), std::string(TypeParam::kImagesError) + " a: ThrottlingException: rate exceeded");
  EXPECT_EQ(result.Error->awsCode(), "ThrottlingException");
}

// A size of std::nullopt gives an image described without its size, which addImageBytes treats as
// a failure rather than as 0. The digest is built from the size, so 10 becomes "sha256:10".
aws::ecr::DescribeImagesResponse imagesOfSizes(std::vector<std::optional<std::int64_t>> sizes, std::optional<std::string> next) {
  aws::ecr::DescribeImagesResponse response;
  for (auto size : sizes) response.ImageDetails.push_back({"sha256:" + std::to_string(size.value_or(0)), size});
  response.NextToken = std::move(next);
  return response;
}

// Tests the sizes gathered beside the count. The mock is a NiceMock because run() answers
// ListImages by a default action, and calls without an expectation should pass quietly.
class EcrSizesTest : public ::testing::Test {
 protected:
  using Client = testing::MockECRClient;
  // Takes a Result, so the same helper scripts a page of images or a failure.
  void expectDescribed(const std::string& repository, std::optional<std::string> token,
                       tv::Result<aws::ecr::DescribeImagesResponse> answer) {
    EXPECT_CALL(*client_, DescribeImages(AllOf(Field(&aws::ecr::DescribeImagesRequest::RepositoryName, repository),
                                               Field(&aws::ecr::DescribeImagesRequest::NextToken, token))))
        .WillOnce(Return(std::move(answer)));
  }
  // Expects exactly three repositories: each listing answers 2 images, which makes the 6 checked
  // below. It also checks that the count has no error, so a test where sizes fail proves here that
  // the count is left untouched.
  CapacityResult run(std::vector<std::string> repositories) {
    aws::ecr::DescribeRepositoriesResponse page;
    for (auto& name : repositories) page.Repositories.emplace_back().RepositoryName = std::move(name);
    EXPECT_CALL(*client_, DescribeRepositories(_)).WillOnce(Return(page));
    // This default also answers the ListImages expectation that a test sets with Times but without
    // an action.
    ON_CALL(*client_, ListImages(_)).WillByDefault(Return(PrivateRegistry::images(2, std::nullopt)));
    testing::DiagCapture diag;
    auto counter = NewEcrCounter(client_, true);
    counter->Call();
    EXPECT_FALSE(counter->GetResult().Error);
    EXPECT_EQ(counter->GetResult().Count, 6);  // the count is the count's, whatever the sizes
    return *counter->GetCapacity();
  }

  std::shared_ptr<::testing::NiceMock<Client>> client_ = std::make_shared<::testing::NiceMock<Client>>();
};

TEST_F(EcrSizesTest, DescribesThePageOfRepositoriesBesideTheirListings) {
  {
    // The sequence ends with this block: all three listings must come before the first description
    // of a, while the descriptions expected after the block are free in their order.
    InSequence countsFirst;
    EXPECT_CALL(*client_, ListImages(_)).Times(3);
    expectDescribed("a", std::nullopt, imagesOfSizes({10, 20}, "p2"));
  }
  expectDescribed("b", std::nullopt, imagesOfSizes({300}, std::nullopt));
  expectDescribed("c", std::nullopt, imagesOfSizes({4000}, "q2"));
  expectDescribed("a", "p2", imagesOfSizes({50000}, std::nullopt));
  expectDescribed("c", "q2", imagesOfSizes({600000}, std::nullopt));
  CapacityResult capacity = run({"a", "b", "c"});
  ASSERT_FALSE(capacity.Error) << capacity.Error->text();
  // 10 + 20 + 300 + 4000 + 50000 + 600000. Each page adds to different digits, so a wrong total
  // shows which page was lost or added twice.
  EXPECT_EQ(capacity.Bytes, 654330);
  // The first batch holds the first pages of both kinds for all the repositories. The second holds
  // only a and c, whose answers carried p2 and q2; b had no further page.
  EXPECT_EQ(client_->imagePagesBatches,
            (std::vector<std::vector<std::string>>{
                {"ListImages a", "ListImages b", "ListImages c", "DescribeImages a", "DescribeImages b", "DescribeImages c"},
                {"DescribeImages a", "DescribeImages c"}}));
}

// The expectations carry no sequence here; the grouping is checked through the batches the mock
// recorded. b is done after one page, so the second batch asks for a and c only.
TEST(EcrCountTest, ListsThePageOfRepositoriesSideBySideTheirPagesInStep) {
  auto client = std::make_shared<testing::MockECRClient>();
  aws::ecr::DescribeRepositoriesResponse page;
  for (const char* name : {"a", "b", "c"}) page.Repositories.emplace_back().RepositoryName = name;
  EXPECT_CALL(*client, DescribeRepositories(_)).WillOnce(Return(page));
  PrivateRegistry::expectImages(*client, "a", std::nullopt).WillOnce(Return(PrivateRegistry::images(3, "a2")));
  PrivateRegistry::expectImages(*client, "b", std::nullopt).WillOnce(Return(PrivateRegistry::images(5, std::nullopt)));
  PrivateRegistry::expectImages(*client, "c", std::nullopt).WillOnce(Return(PrivateRegistry::images(7, "c2")));
  PrivateRegistry::expectImages(*client, "a", "a2").WillOnce(Return(PrivateRegistry::images(11, std::nullopt)));
  PrivateRegistry::expectImages(*client, "c", "c2").WillOnce(Return(PrivateRegistry::images(13, std::nullopt)));
  testing::DiagCapture diag;
  auto counter = NewEcrCounter(client);
  counter->Call();
  ASSERT_FALSE(counter->GetResult().Error) << counter->GetResult().Error->text();
  // 3 + 11 for a, 5 for b and 7 + 13 for c.
  EXPECT_EQ(counter->GetResult().Count, 39);
  // Sizes only when asked for.
  EXPECT_EQ(client->imagePagesBatches, (std::vector<std::vector<std::string>>{
                                           {"ListImages a", "ListImages b", "ListImages c"}, {"ListImages a", "ListImages c"}}));
}

// Time and listing order disagree on purpose: c fails in the first round and a only on its second
// page. a stands earlier in the listing, so it has to be read further even after c's failure is
// known, and its error is the one reported.
TEST(EcrCountTest, TheCountFailsWithTheFirstRepositoryInListingOrderWhoseListingFailed) {
  auto client = std::make_shared<::testing::NiceMock<testing::MockECRClient>>();
  aws::ecr::DescribeRepositoriesResponse page;
  for (const char* name : {"a", "b", "c"}) page.Repositories.emplace_back().RepositoryName = name;
  EXPECT_CALL(*client, DescribeRepositories(_)).WillOnce(Return(page));
  PrivateRegistry::expectImages(*client, "a", std::nullopt).WillOnce(Return(PrivateRegistry::images(3, "a2")));
  PrivateRegistry::expectImages(*client, "b", std::nullopt).WillOnce(Return(PrivateRegistry::images(5, std::nullopt)));
  PrivateRegistry::expectImages(*client, "c", std::nullopt).WillOnce(Return(std::unexpected(throttled())));  // fails first in time
  PrivateRegistry::expectImages(*client, "a", "a2").WillOnce(Return(std::unexpected(Error("AccessDenied"))));
  // Sizes fail too, but never change the count's error.
  ON_CALL(*client, DescribeImages(_)).WillByDefault(Return(std::unexpected(throttled())));
  testing::DiagCapture diag;
  auto counter = NewEcrCounter(client, true);
  counter->Call();
  ASSERT_TRUE(counter->GetResult().Error);
  EXPECT_EQ(counter->GetResult().Error->text(), "failed to list images in repository a: AccessDenied");
  // The failed count outranks the failing descriptions: the capacity carries the count's error
  // behind its own prefix, not the throttling of DescribeImages.
  ASSERT_TRUE(counter->GetCapacity()->Error);
  EXPECT_EQ(counter->GetCapacity()->Error->text(),
            "the images could not be counted: failed to list images in repository a: AccessDenied");
  // Once c failed, only a's listing went on: no description of a failed count's images.
  EXPECT_EQ(client->imagePagesBatches.back(), (std::vector<std::string>{"ListImages a"}));
}

// The same rule as for counts, applied to sizes: b fails in the first round because its image has
// no size, a fails later on page p2, and a's error is reported as the earlier one in the listing.
TEST_F(EcrSizesTest, TheSizeErrorIsThatOfTheFirstRepositoryInListingOrder) {
  expectDescribed("a", std::nullopt, imagesOfSizes({10}, "p2"));
  expectDescribed("b", std::nullopt, imagesOfSizes({std::nullopt}, std::nullopt));  // fails first in time
  expectDescribed("c", std::nullopt, imagesOfSizes({30}, std::nullopt));
  expectDescribed("a", "p2", std::unexpected(throttled()));
  CapacityResult capacity = run({"a", "b", "c"});
  ASSERT_TRUE(capacity.Error);
  EXPECT_EQ(capacity.Error->text(), "failed to describe images in repository a: ThrottlingException: rate exceeded");
  // The sizes 10 and 30 were read, but a partial sum must not pass for a measure, so no bytes are
  // given at all.
  EXPECT_FALSE(capacity.Bytes);
}

}  // namespace
}  // namespace tv
