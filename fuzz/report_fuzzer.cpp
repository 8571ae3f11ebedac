// The report program from its command line to its exit status: the options, the run-log reader
// and every output format, through the program's own entry point. Piece 0 holds the arguments,
// one a line, to which the path of the run log is added; piece 1 is the run log. Empty lines, an
// argument with a "/", "-" (standard input) and -o (an output file) are left out, so that the
// report reads no other file than the run log or one of the working directory and writes none.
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

const std::string& writeRunLog(std::string_view text) {
  static const struct RunLog {
    std::string path =
        (std::filesystem::temp_directory_path() / ("tv-fuzz-report-" + std::to_string(::getpid()) + ".csv")).string();
    ~RunLog() { std::filesystem::remove(path); }
  } run_log;
  std::ofstream(run_log.path, std::ios::binary | std::ios::trunc) << text;
  return run_log.path;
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
  args.push_back(writeRunLog(input.piece(1)));
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int status = tv::report::runReport(static_cast<int>(args.size()), argv.data());
  if (status < 0 || status > 2) fz::propertyBroken();
  return 0;
}
