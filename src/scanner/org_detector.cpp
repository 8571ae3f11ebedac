// Listing pages until a response comes without a NextToken. A token that is present but empty
// still asks for one more page, as the service may answer an empty page with a token. A token
// that the listing has already returned would make it go round forever, so it ends the listing
// as a failure.
//
// Any failure drops the pages gathered so far: the organization is listed whole or not at all.
// The failure is told apart by its AWS error code, without regard to letter case.

#include "scanner/org_detector.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <utility>

#include "counter/paging.h"

namespace tv {
namespace {

bool sameCodeIgnoringCase(std::string_view code, std::string_view name) {
  return std::ranges::equal(code, name, [](unsigned char a, unsigned char b) {
    return std::tolower(a) == std::tolower(b);
  });
}

class orgDetector final : public OrgDetector {
 public:
  orgDetector(std::shared_ptr<OrganizationsClient> client, std::shared_ptr<tv::Logger> logger)
      : Client(std::move(client)), Logger(std::move(logger)) {}

  Result<std::vector<OrgAccount>> ListAccounts() override {
    auto accounts = listAllPages();
    if (!accounts) reportListingFailure(accounts.error());
    return accounts;
  }

  void SuggestPermissions(const std::string& msg) override {
    (void)Logger->Logf(
        "{}\n\nTo scan an organization, the provided credentials must have the following permissions:\n"
        "  - organizations:ListAccounts\n",
        msg);
  }

 private:
  Result<std::vector<OrgAccount>> listAllPages() {
    std::vector<OrgAccount> accounts;
    TV_TRY(counter::forEachPage(
        aws::organizations::ListAccountsRequest{},
        {"Organizations", "ListAccounts", counter::EmptyToken::Continues},
        [this](const auto& request) { return Client->ListAccounts(request); },
        [&accounts](aws::organizations::ListAccountsResponse& page) -> Status {
          accounts.insert(accounts.end(), std::make_move_iterator(page.Accounts.begin()),
                          std::make_move_iterator(page.Accounts.end()));
          return {};
        }));
    return accounts;
  }

  void reportListingFailure(const Error& error) {
    std::string_view code = error.awsCode();
    if (sameCodeIgnoringCase(code, "AWSOrganizationsNotInUseException")) return;
    if (sameCodeIgnoringCase(code, "AccessDeniedException")) {
      SuggestPermissions("Unable to list accounts in the organization.");
      return;
    }
    SuggestPermissions("Unable to determine whether the given account belongs to an organization.");
  }

  std::shared_ptr<OrganizationsClient> Client;
  std::shared_ptr<tv::Logger> Logger;
};

}  // namespace

std::shared_ptr<OrgDetector> NewOrgDetector(std::shared_ptr<OrganizationsClient> client, std::shared_ptr<Logger> logger) {
  return std::make_shared<orgDetector>(std::move(client), std::move(logger));
}

}  // namespace tv
