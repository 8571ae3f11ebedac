/*
 * Checks option parsing at two levels. A table of argument lists goes straight through
 * parseCommandLine, and the variant that comes back is compared with the expected one as a single
 * value. parseFlags ends the process on help, version and bad command lines, so it is run in a
 * forked child whose exit status and two output streams are handed back for checking. The expected
 * usage text is shared by both levels, which ties what usageText returns to what a user sees on
 * standard error.
 */
#include "app/flags.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tv {
namespace {

using Args = std::vector<std::string_view>;

// Takes the vector by value so that a test can pass a braced list. The span given to
// parseCommandLine views this parameter, which lives until the call has returned; the characters
// behind the views belong to the caller.
CommandLine parse(Args args) { return parseCommandLine(args); }

// Starts from a default Config, so a case names only the fields its options change and expects the
// others to keep their defaults.
Config configWith(auto&& change) {
  Config config;
  change(config);
  return config;
}

// One row of the table. The arguments are views, so their text has to outlive the registration of
// the cases, as string literals do. The name becomes part of the test's name, so it has to be
// unique in the table and made of letters, digits and underscores.
struct ParseCase {
  const char* name;
  Args args;
  CommandLine expected;
};
// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ParseCase& testCase, std::ostream* os) { *os << testCase.name; }

class ParseCommandLineTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseCommandLineTest, GivesConfigHelpOrError) {
  const CommandLine actual = parse(GetParam().args);
  // An unexpected refusal stops the test here and shows its message, which says more than a
  // mismatch of two variants. An expected refusal goes on to the comparison below, where the
  // message has to match too.
  if (const auto* bad = std::get_if<BadCommandLine>(&actual)) {
    ASSERT_TRUE(std::holds_alternative<BadCommandLine>(GetParam().expected)) << bad->message;
  }
  EXPECT_EQ(actual, GetParam().expected);
}

BadCommandLine bad(std::string message) { return BadCommandLine{std::move(message)}; }

// Cases that expect a plain Config{} show either that an option was undone or that it was not
// reached: "-AWS_TRAIL" followed by "-AWS_TRAIL=false" ends where it began, and after the word
// "scan" the region option is not read. Cases with "-nope" after help or version show that parsing
// has ended by then, since the unknown option would otherwise be reported.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseCommandLineTest,
    ::testing::Values(
        ParseCase{"NoArguments", {}, Config{}},
        ParseCase{"AllOptions",
                  {"-AWS_ROLE_ARN", "arn:aws:iam::1:role/r", "--AWS_ACCOUNT_ID", "123", "-AWS_REGION=eu-west-1",
                   "-AWS_ROLE_NAME", "scanner", "-AWS_TRAIL", "-EXCLUDE", "111,222"},
                  configWith([](Config& c) {
                    // The arguments mix one and two hyphens, and values given inline with values
                    // taken from the next argument; all the forms have to end in the same kind of
                    // field value.
                    c.RoleArn = "arn:aws:iam::1:role/r";
                    c.AccountId = "123";
                    c.Region = "eu-west-1";
                    c.RoleName = "scanner";
                    c.Trail = true;
                    // The value "111,222" is split at the comma into two entries, in the order
                    // given.
                    c.ExcludeAccounts = {"111", "222"};
                  })},
        // A boolean never takes the next argument, so "false" ends parsing.
        ParseCase{"TrailThenWordEndsParsing",
                  {"-AWS_TRAIL", "false", "-AWS_REGION", "eu-west-1"},
                  configWith([](Config& c) { c.Trail = true; })},
        ParseCase{"TrailInlineFalse", {"-AWS_TRAIL", "-AWS_TRAIL=false"}, Config{}},
        // Each boolean sets its own field only.
        ParseCase{"CapacityAlone", {"--CAPACITY"}, configWith([](Config& c) { c.Capacity = true; })},
        ParseCase{"CapacityInlineFalseLeavesTrail", {"-CAPACITY", "-AWS_TRAIL", "-CAPACITY=false"},
                  configWith([](Config& c) { c.Trail = true; })},
        ParseCase{"CapacityInlineWordRejected", {"-CAPACITY=on"},
                  bad(R"(invalid boolean value "on" for -CAPACITY: parse error)")},
        ParseCase{"TrailInlineWordRejected", {"-AWS_TRAIL=yes"},
                  bad(R"(invalid boolean value "yes" for -AWS_TRAIL: parse error)")},
        ParseCase{"TrailInlineEmptyRejected", {"--AWS_TRAIL="},
                  bad(R"(invalid boolean value "" for -AWS_TRAIL: parse error)")},
        ParseCase{"TrailValueQuotedWithEscapes", {"-AWS_TRAIL=a\"b\t"},
                  bad(R"(invalid boolean value "a\"b\t" for -AWS_TRAIL: parse error)")},
        ParseCase{"TextOptionTakesHyphenatedNextArgument", {"-AWS_REGION", "-AWS_TRAIL"},
                  configWith([](Config& c) { c.Region = "-AWS_TRAIL"; })},
        ParseCase{"TextOptionLastNeedsArgument", {"-AWS_TRAIL", "--AWS_REGION"},
                  bad("flag needs an argument: -AWS_REGION")},
        ParseCase{"InlineValueKeepsLaterEquals", {"-AWS_ROLE_ARN=a=b="},
                  configWith([](Config& c) { c.RoleArn = "a=b="; })},
        ParseCase{"EmptyInlineAccountMeansOrganization", {"-AWS_ACCOUNT_ID="}, Config{}},
        ParseCase{"ThreeHyphensBadSyntax", {"---AWS_REGION", "x"}, bad("bad flag syntax: ---AWS_REGION")},
        ParseCase{"EqualsFirstBadSyntax", {"-=x"}, bad("bad flag syntax: -=x")},
        ParseCase{"DoubleHyphenEqualsBadSyntax", {"--=x"}, bad("bad flag syntax: --=x")},
        ParseCase{"UnknownNameShownWithOneHyphen", {"--Region", "x"}, bad("flag provided but not defined: -Region")},
        ParseCase{"NamesAreCaseSensitive", {"-aws_region=x"}, bad("flag provided but not defined: -aws_region")},
        ParseCase{"FirstBadOptionWins", {"-nope", "-AWS_TRAIL=maybe"}, bad("flag provided but not defined: -nope")},
        ParseCase{"ExcludeKeepsEmptyPieces", {"-EXCLUDE=111,,222,"},
                  configWith([](Config& c) { c.ExcludeAccounts = {"111", "", "222", ""}; })},
        ParseCase{"ExcludeNotTrimmed", {"-EXCLUDE", "111, 222"},
                  configWith([](Config& c) { c.ExcludeAccounts = {"111", " 222"}; })},
        ParseCase{"ExcludeEmptyGivesEmptyList", {"-EXCLUDE="}, Config{}},
        ParseCase{"RepeatedOptionKeepsLast", {"-EXCLUDE", "111", "-EXCLUDE", "222", "-AWS_REGION=a", "-AWS_REGION=b"},
                  configWith([](Config& c) {
                    // A repeated list option replaces the earlier list instead of adding to it:
                    // 111 is gone and only 222 is left.
                    c.ExcludeAccounts = {"222"};
                    c.Region = "b";
                  })},
        ParseCase{"PlainWordEndsParsing", {"scan", "-AWS_REGION", "x"}, Config{}},
        ParseCase{"DoubleHyphenEndsParsing", {"-AWS_TRAIL", "--", "-AWS_REGION", "x"},
                  configWith([](Config& c) { c.Trail = true; })},
        ParseCase{"LoneHyphenEndsParsing", {"-", "-AWS_REGION", "x"}, Config{}},
        ParseCase{"ShortHelp", {"-h"}, HelpRequested{}},
        ParseCase{"LongHelpWithInlineValue", {"--help=x", "-nope"}, HelpRequested{}},
        ParseCase{"Version", {"-version"}, VersionRequested{}},
        ParseCase{"VersionEndsParsing", {"--version=x", "-nope"}, VersionRequested{}},
        ParseCase{"VersionIsLowerCaseOnly", {"-VERSION"}, bad("flag provided but not defined: -VERSION")},
        ParseCase{"BadOptionBeforeHelp", {"-AWS_TRAIL=2", "-help"},
                  bad(R"(invalid boolean value "2" for -AWS_TRAIL: parse error)")}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Each loop first puts the option in the opposite state, so the result can come only from the
// spelling under test.
TEST(ParseCommandLineTest, AcceptsEveryBooleanSpelling) {
  for (std::string_view value : {"1", "t", "T", "TRUE", "true", "True"}) {
    // The string needs a name because the argument list holds only a view of it, which has to stay
    // valid through the parse and the failure message.
    const std::string arg = fmt::format("-AWS_TRAIL={}", value);
    EXPECT_EQ(parse({"-AWS_TRAIL=0", arg}), CommandLine(configWith([](Config& c) { c.Trail = true; }))) << arg;
  }
  for (std::string_view value : {"0", "f", "F", "FALSE", "false", "False"}) {
    const std::string arg = fmt::format("-AWS_TRAIL={}", value);
    EXPECT_EQ(parse({"-AWS_TRAIL", arg}), CommandLine(Config{})) << arg;
  }
  // The accepted spellings are a fixed set and not a match that ignores case: "true", "True" and
  // "TRUE" pass, "tRUE" is refused.
  EXPECT_TRUE(std::holds_alternative<BadCommandLine>(parse({"-AWS_TRAIL=tRUE"})));
}

// The exact bytes of the usage text. Options with a text value carry the word "string" and
// booleans do not; each description starts with four spaces and a tab. The heading repeats the
// program path as it was passed, so a process test that compares with this text has to use the
// same first argument.
constexpr std::string_view kUsage =
    "Usage of ./bin/aws-tallyvane:\n"
    "  -AWS_ACCOUNT_ID string\n"
    "    \tAWS Account ID\n"
    "  -AWS_REGION string\n"
    "    \tAWS Region\n"
    "  -AWS_ROLE_ARN string\n"
    "    \tAWS Role ARN to assume\n"
    "  -AWS_ROLE_NAME string\n"
    "    \tAWS Role Name\n"
    "  -AWS_TRAIL\n"
    "    \tSet to true to print CloudTrail information\n"
    "  -CAPACITY\n"
    "    \tAlso measure the stored size of buckets, disks, databases and registry images\n"
    "  -EXCLUDE string\n"
    "    \tComma-separated list of AWS account numbers to exclude\n"
    "  -version\n"
    "    \tPrint the program's name and version\n";

// Capital letters sort before small ones by byte value, which puts -version after -EXCLUDE.
TEST(UsageTextTest, ListsOptionsInByteOrderUnderTheProgramName) {
  EXPECT_EQ(usageText("./bin/aws-tallyvane"), kUsage);
}

// Runs parseFlags in a child process with standard output and error captured in files.
struct ProcessOutcome {
  // Stays -1 for a child that did not exit normally, a value outside the 0 to 255 that an exit
  // status can have.
  int exitStatus = -1;
  std::string out;
  std::string err;
};

// Differs from 0 and 2, the statuses parseFlags itself exits with, so seeing it proves that the
// function returned to its caller.
constexpr int kReturned = 42;

std::string readAll(int fd) {
  std::string text;
  // The child inherited this descriptor and shares its file offset, so its writes have left the
  // offset at the end of the text; without the rewind nothing would be read.
  lseek(fd, 0, SEEK_SET);
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  return text;
}

// Owns the argument strings because parseFlags takes writable char pointers, as main does.
ProcessOutcome runParseFlags(std::vector<std::string> argv) {
  FILE* out = std::tmpfile();
  FILE* err = std::tmpfile();
  // Empties the stdio buffers before the fork; text still waiting in them would be copied into the
  // child and written a second time, into the captured files.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // From here on, what the child writes to descriptors 1 and 2 lands in the temporary files,
    // which the parent also has open.
    dup2(fileno(out), STDOUT_FILENO);
    dup2(fileno(err), STDERR_FILENO);
    std::vector<char*> raw;
    for (auto& arg : argv) raw.push_back(arg.data());
    // The closing null pointer matches the argv that main receives and is not counted in argc.
    raw.push_back(nullptr);
    // On help, version or a bad command line the child exits inside this call, and the lines after
    // it run only for a valid command line.
    parseFlags(static_cast<int>(argv.size()), raw.data());
    std::fflush(nullptr);
    // Leaves without running the exit handlers and static destructors that the child copied from
    // the test program. It does not flush stdio either, hence the flush before it.
    _exit(kReturned);
  }
  int status = 0;
  // The files are read only after the child has ended, so their text is complete.
  waitpid(pid, &status, 0);
  ProcessOutcome outcome;
  outcome.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  outcome.out = readAll(fileno(out));
  outcome.err = readAll(fileno(err));
  std::fclose(out);
  std::fclose(err);
  return outcome;
}

// The region option comes last and has no value. The valid account option before it does not
// soften the outcome, and the usage text follows the message directly.
TEST(ParseFlagsProcessTest, BadCommandLineWritesMessageAndUsageToStderrAndExits2) {
  const ProcessOutcome outcome = runParseFlags({"./bin/aws-tallyvane", "-AWS_ACCOUNT_ID", "1", "-AWS_REGION"});
  EXPECT_EQ(outcome.exitStatus, 2);
  EXPECT_EQ(outcome.err, "flag needs an argument: -AWS_REGION\n" + std::string(kUsage));
  EXPECT_EQ(outcome.out, "");
}

TEST(ParseFlagsProcessTest, HelpWritesOnlyUsageToStderrAndExits0) {
  const ProcessOutcome outcome = runParseFlags({"./bin/aws-tallyvane", "--help"});
  EXPECT_EQ(outcome.exitStatus, 0);
  EXPECT_EQ(outcome.err, kUsage);
  EXPECT_EQ(outcome.out, "");
}

// The program is started under another name to show that the version line takes its name from the
// build's TV_PROGRAM_NAME and not from argv.
TEST(ParseFlagsProcessTest, VersionWritesNameAndVersionToStdoutAndExits0) {
  const ProcessOutcome outcome = runParseFlags({"./bin/renamed-tool", "-AWS_REGION=eu-west-1", "--version"});
  EXPECT_EQ(outcome.exitStatus, 0);
  EXPECT_EQ(outcome.out, fmt::format("{} {}\n", TV_PROGRAM_NAME, TV_PROGRAM_VERSION));
  EXPECT_EQ(outcome.err, "");
}

TEST(ParseFlagsProcessTest, ValidCommandLineReturnsSilently) {
  const ProcessOutcome outcome = runParseFlags({"aws-tallyvane", "-AWS_TRAIL"});
  EXPECT_EQ(outcome.exitStatus, kReturned);
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.out, "");
}

}  // namespace
}  // namespace tv
