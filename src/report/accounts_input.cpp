#include "report/accounts_input.h"

#include <algorithm>
#include <filesystem>
#include <string_view>

#include "report/read/accounts_file.h"
#include "report/read/byte_source.h"

namespace tv::report {
namespace {

// The accounts file in the directory of `runLog`, as the run log's path names that directory.
std::string besideRunLog(std::string_view runLog) {
  const auto slash = runLog.rfind('/');
  if (slash == std::string_view::npos) return std::string(kAccountsFileName);
  return std::string(runLog.substr(0, slash + 1)) + std::string(kAccountsFileName);
}

}  // namespace

std::vector<std::string> accountsFilePaths(const ReportOptions& options) {
  if (!options.accountsFile.empty()) return {options.accountsFile};
  std::vector<std::string> paths;
  for (const std::string& runLog : options.runLogs) {
    if (runLog == kStandardInput) continue;
    std::string path = besideRunLog(runLog);
    std::error_code error;
    // A file that cannot be looked at is tried, so that its error is told.
    const bool there = std::filesystem::exists(path, error) || static_cast<bool>(error);
    if (there && std::ranges::find(paths, path) == paths.end()) paths.push_back(std::move(path));
  }
  return paths;
}

Status readAccountsInto(const std::vector<std::string>& paths, const Estate& estate, TableView& view) {
  if (paths.empty()) return {};
  const auto wanted = [&estate](std::string_view account) { return estate.accounts().find(account).has_value(); };
  for (const std::string& path : paths) {
    TV_TRY_ASSIGN(std::unique_ptr<ByteSource> source, openFileSource(path));
    TV_TRY(readAccountsFile(*source, path, wanted, view.accounts));
  }
  for (const auto& [account, entry] : view.accounts.entries) {
    if (!entry.name.empty()) view.names.try_emplace(account, entry.name);
  }
  return {};
}

}  // namespace tv::report
