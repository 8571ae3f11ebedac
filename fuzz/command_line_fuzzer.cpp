// The command line, the CSV run log written and read back, and TALLYVANE_CONCURRENCY. Properties:
// a parsed command line, written out again with inline values, parses to the same configuration;
// every record the run log writes reads back field for field as RFC 4180 defines the format; a
// concurrency accepted is one from 1 to 64, and its decimal text is accepted as the same number.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/concurrency_setting.h"
#include "app/flags.h"
#include "base/environment.h"
#include "logger/csv_logger.h"
#include "support/fuzz_input.h"

namespace fz = tv::fuzz;

namespace {

std::string joined(const std::vector<std::string>& pieces) {
  std::string text;
  for (std::size_t i = 0; i < pieces.size(); ++i) text += (i ? "," : "") + pieces[i];
  return text;
}

// Arguments are the lines of piece 0.
void commandLine(const fz::FuzzInput& input) {
  const auto args = fz::splitAt(input.piece(0), '\n');
  const auto parsed = tv::parseCommandLine(args);
  const auto* config = std::get_if<tv::Config>(&parsed);
  if (!config) return;
  const std::vector<std::string> again = {
      "-AWS_ROLE_ARN=" + config->RoleArn,   "--AWS_ACCOUNT_ID=" + config->AccountId,
      "-AWS_REGION=" + config->Region,      "-AWS_ROLE_NAME=" + config->RoleName,
      std::string("-AWS_TRAIL=") + (config->Trail ? "true" : "false"), "-EXCLUDE=" + joined(config->ExcludeAccounts)};
  const std::vector<std::string_view> again_views(again.begin(), again.end());
  const auto reparsed = tv::parseCommandLine(again_views);
  const auto* same = std::get_if<tv::Config>(&reparsed);
  if (!same || !(*same == *config)) fz::propertyBroken();
}

// Reads CSV records as RFC 4180 defines them (LF as the record end); nothing when malformed.
std::optional<std::vector<std::vector<std::string>>> readCsv(std::string_view text) {
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record;
  std::string field;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '"') {
      for (++i;; ++i) {
        if (i >= text.size()) return std::nullopt;
        if (text[i] != '"') {
          field += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == '"') {
          field += '"';
          ++i;
        } else {
          ++i;
          break;
        }
      }
      if (i >= text.size() || (text[i] != ',' && text[i] != '\n')) return std::nullopt;
    } else {
      while (i < text.size() && text[i] != ',' && text[i] != '\n') {
        if (text[i] == '"' || text[i] == '\r') return std::nullopt;
        field += text[i++];
      }
      if (i >= text.size()) return std::nullopt;  // every record ends in LF
    }
    record.push_back(std::move(field));
    field.clear();
    if (text[i++] == '\n') {
      records.push_back(std::move(record));
      record.clear();
    }
  }
  return records;
}

// Each piece is a record whose fields are separated by the byte 0x1f.
void csvRoundTrip(const fz::FuzzInput& input) {
  static const struct RunLog {
    std::string path =
        (std::filesystem::temp_directory_path() / ("tv-fuzz-" + std::to_string(::getpid()) + ".csv")).string();
    ~RunLog() { std::filesystem::remove(path); }
  } run_log;
  const std::string& path = run_log.path;
  std::vector<std::vector<std::string>> written;
  {
    auto logger = tv::NewCSVLogger(path);
    if (!logger) return;
    for (auto piece : input.piecesFrom(0)) {
      std::vector<std::string> record;
      for (auto field : fz::splitAt(piece, '\x1f')) record.emplace_back(field);
      if (!(*logger)->Log(record)) return;
      written.push_back(std::move(record));
    }
    if (!(*logger)->Close()) return;
  }
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const auto read = readCsv(text.str());
  if (!read || *read != written) fz::propertyBroken();
}

// Piece 0 is the variable's value.
void concurrency(const fz::FuzzInput& input) {
  tv::MapEnvironment environment;
  environment.set(tv::kConcurrencyVariable, std::string(input.piece(0)));
  const auto setting = tv::concurrencySetting(environment);
  if (!setting) return;
  if (*setting < 1 || *setting > tv::kMaxConcurrency) fz::propertyBroken();
  environment.set(tv::kConcurrencyVariable, std::to_string(*setting));
  const auto again = tv::concurrencySetting(environment);
  if (!again || *again != *setting) fz::propertyBroken();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fz::FuzzInput input(data, size);
  switch (input.choose(3)) {
    case 0: commandLine(input); break;
    case 1: csvRoundTrip(input); break;
    default: concurrency(input); break;
  }
  return 0;
}
