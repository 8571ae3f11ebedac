// The report program from its command line to its exit status: the options, the run-log reader,
// the accounts-file and capacity-log readers and every output format, through the program's own
// entry point. Piece 0 holds the arguments, one a line, to which the path of the run log is added;
// piece 1 is the run log; piece 2, when there is one, the accounts file beside it; piece 3, when
// there is one, the capacity log beside it. The files live in a directory of the target's own. Empty lines, an argument with a "/", "-" (standard input) and -o (an output
// file) are left out, so that the report reads no other file than those or one of the working
// directory and writes none.
// Property: the exit status is one the program documents.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "report/report_command.h"
#include "support/fuzz_input.h"

namespace fz = tv::fuzz;

namespace {

// The file at `path` holding `text`, or none there.
void placeFile(const std::filesystem::path& path, std::optional<std::string_view> text) {
  if (text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << *text;
  } else {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
}

// The run log and, where given, the accounts file and the capacity log beside it; the path of the
// run log.
const std::string& writeInputs(std::string_view runLog, std::optional<std::string_view> accounts,
                               std::optional<std::string_view> capacity) {
  static const struct Inputs {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("tv-fuzz-report-" + std::to_string(::getpid()));
    std::string runLog = (dir / "aws-tallyvane.csv").string();
    std::filesystem::path accounts = dir / "aws-tallyvane-accounts.csv";
    std::filesystem::path capacity = dir / "aws-tallyvane-capacity.csv";
    Inputs() { std::filesystem::create_directories(dir); }
    ~Inputs() {
      std::error_code ignored;
      std::filesystem::remove_all(dir, ignored);
    }
  } inputs;
  std::ofstream(inputs.runLog, std::ios::binary | std::ios::trunc) << runLog;
  placeFile(inputs.accounts, accounts);
  placeFile(inputs.capacity, capacity);
  return inputs.runLog;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fz::FuzzInput input(data, size);
  std::vector<std::string> args = {"aws-tallyvane-report"};
  for (auto line : fz::splitAt(input.piece(0), '\n')) {
    const bool output_file = line == "-o" || line == "--o" || line.starts_with("-o=") || line.starts_with("--o=");
    const bool other_file = line.find('/') != std::string_view::npos || line == "-" || output_file;
    if (line.empty() || other_file || line.find('\0') != std::string_view::npos) continue;
    args.emplace_back(line);
  }
  const auto accounts = input.pieces() > 2 ? std::optional(input.piece(2)) : std::nullopt;
  const auto capacity = input.pieces() > 3 ? std::optional(input.piece(3)) : std::nullopt;
  args.push_back(writeInputs(input.piece(1), accounts, capacity));
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int status = tv::report::runReport(static_cast<int>(args.size()), argv.data());
  if (status < 0 || status > 2) fz::propertyBroken();
  return 0;
}
