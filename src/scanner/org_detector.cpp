// Listing pages until a response comes without a NextToken. A token that is present but empty
// still asks for one more page, as the service may answer an empty page with a token. A response
// that hands back the very token it was asked with would make the listing go round forever, so
// it ends the listing as a failure.
//
// Any failure drops the pages gathered so far: the organization is listed whole or not at all.
// The failure is told apart by its AWS error code, without regard to letter case.

#include "scanner/org_detector.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <utility>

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

  std::vector<OrgAccount> ListAccounts() override {
    auto accounts = listAllPages();
    if (accounts) return std::move(*accounts);
    reportListingFailure(accounts.error());
    return {};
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
    aws::organizations::ListAccountsRequest request;
    while (true) {
      TV_TRY_ASSIGN(auto page, Client->ListAccounts(request));
      accounts.insert(accounts.end(), std::make_move_iterator(page.Accounts.begin()),
                      std::make_move_iterator(page.Accounts.end()));
      if (!page.NextToken) return accounts;
      if (page.NextToken == request.NextToken) {
        return fail("failed to list accounts: the service returned the same page token twice");
      }
      request.NextToken = std::move(page.NextToken);
    }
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
