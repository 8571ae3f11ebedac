// The report program from its command line to its exit status: the options, the run-log reader
// and every output format, through the program's own entry point. Piece 0 holds the arguments,
// one a line; piece 1 is the run log, the file aws-tallyvane.csv in a folder of the target's own,
// which is the working directory, so the default run log and a named one are both that file.
// Empty lines, an argument with a "/" and "-" (standard input) are left out: the report reads
// nothing else.
// Property: the exit status is one the program documents.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "report/report_command.h"
#include "support/fuzz_input.h"

namespace fz = tv::fuzz;

namespace {

void writeRunLog(std::string_view text) {
  std::ofstream("aws-tallyvane.csv", std::ios::binary | std::ios::trunc) << text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const auto folder = std::filesystem::temp_directory_path() / ("tv-fuzz-report-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  std::filesystem::current_path(folder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fz::FuzzInput input(data, size);
  std::vector<std::string> args = {"aws-tallyvane-report"};
  for (auto line : fz::splitAt(input.piece(0), '\n')) {
    if (line.empty() || line.find('/') != std::string_view::npos || line == "-" || line.find('\0') != std::string_view::npos) continue;
    args.emplace_back(line);
  }
  writeRunLog(input.piece(1));
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int status = tv::report::runReport(static_cast<int>(args.size()), argv.data());
  if (status < 0 || status > 2) fz::propertyBroken();
  return 0;
}
