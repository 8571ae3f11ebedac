/*
 * Checks the request signer against three kinds of expectation: stored hashes and signatures,
 * stages spelled out in full, and botocore run as a child process. A SignCase bundles a request
 * with its scope, token and time; signCase signs it with fixed credentials and hands back the
 * intermediate stages. The tests compare the stages in the order they are built, so the first
 * mismatch shows where a signature went wrong. The signing time is always passed in, so results
 * don't depend on when the tests run. The botocore comparison needs python3 and the script under
 * the source root.
 */
#include "aws/signing/sigv4_signer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "aws/signing/digest.h"
#include "source_root.h"

namespace tv::aws {
namespace {

// The access key only appears in the Authorization header's Credential; the secret goes into the
// signing key, so changing it changes every expected signature.
constexpr const char* kAccessKey = "AKIDEXAMPLE";
constexpr const char* kSecretKey = "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY";

// A UTC time point, which amzDate formats back without a zone shift: at(2015, 8, 30, 12, 36, 0)
// gives "20150830T123600Z".
Clock::TimePoint at(int year, unsigned month, unsigned day, int hour, int minute, int second) {
  using namespace std::chrono;
  // The parameter `year` hides std::chrono::year, hence the full qualification.
  return sys_days{std::chrono::year{year} / month / day} + hours{hour} + minutes{minute} + seconds{second};
}

const Clock::TimePoint kVectorTime = at(2015, 8, 30, 12, 36, 0);

// One request to sign and everything signRequest needs besides the key pair. The constructor takes
// no time: a case is signed at kVectorTime unless the test assigns another. A token comes after
// the S3 flag, so a case with a token has to state the flag too.
struct SignCase {
  SignCase() = default;
  SignCase(std::string caseName, HttpRequest httpRequest, std::string signingRegion, std::string signingName,
           bool isS3 = false, std::string sessionToken = {})
      : name(std::move(caseName)),
        request(std::move(httpRequest)),
        region(std::move(signingRegion)),
        service(std::move(signingName)),
        s3(isS3),
        token(std::move(sessionToken)) {}

  std::string name;
  HttpRequest request;
  std::string region;
  std::string service;
  bool s3 = false;
  // Empty means no session token: the signer then adds no X-Amz-Security-Token header and signs
  // none.
  std::string token;
  Clock::TimePoint time = kVectorTime;
};

// The fields are filled by position, so this has to follow the order in which Credentials declares
// them.
Credentials credentialsFor(const SignCase& c) { return Credentials{kAccessKey, kSecretKey, c.token, false, {}}; }

// Signs without a key cache, so the signing key is derived afresh for each case.
SigningResult signCase(const SignCase& c) {
  auto result = signRequest(c.request, credentialsFor(c), SigningParams{c.region, c.service, c.time, c.s3});
  EXPECT_TRUE(result.has_value()) << c.name;
  // A failed signing is already reported above; the empty result lets the caller's comparisons
  // fail by value instead of reading a result that isn't there.
  return result.value_or(SigningResult{});
}

// The signer drops the outer spaces and folds the inner runs, so this is signed as "a b c".
const std::string kSpacedValue = "  a   b  c ";

// The golden vectors, computed with botocore's signer.
struct Golden {
  SignCase input;
  std::string signed_headers;
  // SHA-256 of the canonical request in hex, the same value that ends the string to sign.
  std::string canonical_hash;
  std::string signature;
};

// Besides plain requests the vectors cover a session token, S3's extra payload hash header, a path
// with dot segments, an unsorted query and explicit ports. All are signed at kVectorTime, so
// changing that time invalidates every hash and signature here.
std::vector<Golden> goldenVectors() {
  return {
      {{"get-vanilla", {"GET", "https://example.amazonaws.com/", {}, ""}, "us-east-1", "service"},
       "host;x-amz-date",
       "bb579772317eb040ac9ed261061d46c1f17a8133879d6129b6e1c25292927e63",
       "5fa00fa31553b73ebf1942676e86291e8372ff2a2260956d9b8aae1d763fbf31"},
      {{"sts-assume-role-with-token",
        {"POST",
         "https://sts.us-east-1.amazonaws.com/",
         {{"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"}},
         "Action=AssumeRole&Version=2011-06-15&RoleArn=arn%3Aaws%3Aiam%3A%3A123456789012%3Arole%2Fdemo&"
         "RoleSessionName=s1"},
        "us-east-1",
        "sts",
        false,
        "SESSIONTOKEN"},
       "content-type;host;x-amz-date;x-amz-security-token",
       "350f5c103e0c670af4785fb49a39e30f008b01024bcb8447a3ded2f26fe65897",
       "f4b35732a17aee124a23cc43d6b0be31939f91dd20e5e18736d9417b8a68fd0e"},
      {{"s3-location", {"GET", "https://s3.us-east-1.amazonaws.com/my-bucket?location", {}, ""}, "us-east-1", "s3", true},
       "host;x-amz-content-sha256;x-amz-date",
       "4f5ea4110065b8d49dd90bd526d9d34f7d6309b8096ab6b2967d5f120372020a",
       "4b8df415be92d2364c6c804515eb84f0ca0c97b0b277e28dec33ab7850fae75e"},
      {{"ecs-json",
        {"POST",
         "https://ecs.eu-west-1.amazonaws.com/",
         {{"Content-Type", "application/x-amz-json-1.1"},
          {"X-Amz-Target", "AmazonEC2ContainerServiceV20141113.ListClusters"}},
         "{}"},
        "eu-west-1",
        "ecs"},
       "content-type;host;x-amz-date;x-amz-target",
       "9bf27bb305cb8740002918a35d5dc1d516ee1c19cbf823c95d7e8c11c7063162",
       "bcfd55945ec3b71ff109c14c0517429754cfddc304f3f6e3697bfc07f624185c"},
      {{"eks-query", {"GET", "https://eks.eu-west-1.amazonaws.com/clusters?maxResults=100&nextToken=a%2Fb%3D%3D", {}, ""},
        "eu-west-1", "eks"},
       "host;x-amz-date",
       "cea1ffd4ad61987bbde838005c576d46a3274154ebbc4655d8c772b9e982e432",
       "61b5db1fb3362c383e305ffdc0132ae4e6936d37e8cc6834268169fdbc8b36d2"},
      {{"normalised-path-sorted-query-folded-header",
        {"GET", "https://example.amazonaws.com:8443/a/./b/../c//d?b=2&a=2&a=1&sp=x%20y", {{"My-Header", kSpacedValue}}, ""},
        "us-east-1", "service"},
       "host;my-header;x-amz-date",
       "a084778e9a2993483e64059395b3a5360371671e8ac639a4f4426987cf056c0f",
       "42634e5966f87585969a66b97076368921e59bb22a4458bca6db8a39942086da"},
      {{"s3-path-style-local-port", {"GET", "http://127.0.0.1:5000/my.bucket?notification", {}, ""}, "us-east-1", "s3", true},
       "host;x-amz-content-sha256;x-amz-date",
       "df88f3f168c349df0cdcac53a1115159139a96dde55eb210c56c43427c8b1979",
       "4102159cfcbe27db1e76df61ea91cd8dcbb02f76057dced9bd920dc8f2faf7a4"},
  };
}

TEST(SigV4SignerTest, MatchesGoldenVectors) {
  for (const auto& golden : goldenVectors()) {
    SCOPED_TRACE(golden.input.name);
    SigningResult result = signCase(golden.input);
    EXPECT_EQ(result.signed_headers, golden.signed_headers);
    // The vector holds only a hash, so a mismatch prints the canonical request itself to show what
    // was built.
    EXPECT_EQ(sha256Hex(result.canonical_request), golden.canonical_hash) << result.canonical_request;
    EXPECT_EQ(result.signature, golden.signature);
  }
}

TEST(SigV4SignerTest, ShowsEachStageAndTheHeadersToAdd) {
  // User-Agent is on the signer's unsigned list, so it must be missing from both the header block
  // and the signed names below.
  SignCase c{"stages", {"GET", "https://example.amazonaws.com:8443/a/./b/../c//d?b=2&a=2&a=1&sp=x%20y",
                        {{"My-Header", kSpacedValue}, {"User-Agent", "aws-tallyvane/0.1.0"}}, ""},
             "us-east-1", "service", false, "TOKEN"};
  SigningResult result = signCase(c);
  // In the path "." and the empty segment are dropped and ".." takes back "b", leaving /a/c/d. The
  // query is sorted by name and then by value, so b=2&a=2&a=1 becomes a=1&a=2&b=2. The blank line
  // comes from the newline that ends the last header plus the separator after the block. The last
  // line is the hash of the empty body.
  EXPECT_EQ(result.canonical_request,
            "GET\n/a/c/d\na=1&a=2&b=2&sp=x%20y\n"
            "host:example.amazonaws.com:8443\nmy-header:a b c\nx-amz-date:20150830T123600Z\n"
            "x-amz-security-token:TOKEN\n\n"
            "host;my-header;x-amz-date;x-amz-security-token\n"
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(result.string_to_sign, "AWS4-HMAC-SHA256\n20150830T123600Z\n20150830/us-east-1/service/aws4_request\n" +
                                       sha256Hex(result.canonical_request));
  // Host, date, token and Authorization; a payload hash header would be a fifth, but only S3 adds
  // it. Asserted because the lines below index into the list.
  ASSERT_EQ(result.headers.size(), 4u);
  EXPECT_EQ(result.headers[0], (std::pair<std::string, std::string>{"Host", "example.amazonaws.com:8443"}));
  EXPECT_EQ(result.headers[1], (std::pair<std::string, std::string>{"X-Amz-Date", "20150830T123600Z"}));
  EXPECT_EQ(result.headers[2], (std::pair<std::string, std::string>{"X-Amz-Security-Token", "TOKEN"}));
  EXPECT_EQ(result.headers[3].first, "Authorization");
  EXPECT_EQ(result.headers[3].second,
            "AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20150830/us-east-1/service/aws4_request, "
            "SignedHeaders=host;my-header;x-amz-date;x-amz-security-token, Signature=" + result.signature);
}

// The two times are one second apart but fall on different days, and the scope must carry the day
// of its own signing time.
TEST(SigV4SignerTest, ScopeDateFollowsTheSigningTimeAcrossMidnight) {
  SignCase before{"before", {"GET", "https://example.amazonaws.com/", {}, ""}, "us-east-1", "service"};
  before.time = at(2024, 12, 31, 23, 59, 59);
  SignCase after = before;
  after.time = at(2025, 1, 1, 0, 0, 0);
  // The newlines on both sides make the match cover the whole scope line, not just a part of it.
  EXPECT_NE(signCase(before).string_to_sign.find("\n20241231/us-east-1/service/aws4_request\n"), std::string::npos);
  EXPECT_NE(signCase(after).string_to_sign.find("\n20250101/us-east-1/service/aws4_request\n"), std::string::npos);
}

// One cache through a day's change, renewed credentials and another scope: every signature is
// the one a key derived afresh gives.
TEST(SigV4SignerTest, AKeptSigningKeySignsAsAFreshOne) {
  struct Step {
    Clock::TimePoint time;
    std::string secret;
    std::string region;
    std::string service;
  };
  // The second step repeats the first one's day, so it can reuse the kept key. The next four
  // change the day, secret, region and service one at a time. The last has the same inputs as the
  // third, but the cache holds a single key and has replaced that one since, so it must derive it
  // again.
  const std::vector<Step> steps = {
      {at(2024, 12, 31, 23, 59, 58), kSecretKey, "us-east-1", "service"},
      {at(2024, 12, 31, 23, 59, 59), kSecretKey, "us-east-1", "service"},
      {at(2025, 1, 1, 0, 0, 0), kSecretKey, "us-east-1", "service"},
      {at(2025, 1, 1, 0, 0, 1), "renewedSecretKey", "us-east-1", "service"},
      {at(2025, 1, 1, 0, 0, 2), "renewedSecretKey", "eu-west-1", "service"},
      {at(2025, 1, 1, 0, 0, 3), "renewedSecretKey", "eu-west-1", "other"},
      {at(2025, 1, 1, 0, 0, 4), kSecretKey, "us-east-1", "service"},
  };
  const HttpRequest request{"GET", "https://example.amazonaws.com/", {}, ""};
  // Lives outside the loop so that each step meets the key left by the step before.
  SigningKeyCache keys;
  for (const auto& step : steps) {
    const Credentials credentials{kAccessKey, step.secret, "", false, {}};
    auto fresh = signRequest(request, credentials, SigningParams{step.region, step.service, step.time});
    // The S3 flag is written out only because `keys` comes after it in SigningParams.
    auto kept = signRequest(request, credentials, SigningParams{step.region, step.service, step.time, false, &keys});
    ASSERT_TRUE(fresh && kept);
    EXPECT_EQ(kept->signature, fresh->signature) << amzDate(step.time) << " " << step.secret << " " << step.region;
  }
}

// The signer parses the URL before it touches the credentials; this checks that neither the secret
// nor the token turns up in the error text.
TEST(SigV4SignerTest, RejectsAnUnparsableUrlWithoutLeakingTheSecret) {
  Credentials credentials{kAccessKey, kSecretKey, "TOKEN", false, {}};
  auto result = signRequest(HttpRequest{"GET", "not a url", {}, ""}, credentials, SigningParams{"us-east-1", "s", kVectorTime});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text().find(kSecretKey), std::string::npos);
  EXPECT_EQ(result.error().text().find("TOKEN"), std::string::npos);
}

// Tricky requests whose expected canonical request, string to sign and signature come from
// botocore's own signer, run at test time (src/aws/signing/testdata/botocore_signatures.py).
std::vector<SignCase> trickyCases() {
  // Holds UTF-8 text as well as the bytes ff fe, which are not valid UTF-8, so the payload must be
  // hashed as raw bytes.
  std::string nonAscii = "{\"name\":\"caf\xc3\xa9\",\"raw\":\"\xff\xfe\"}";
  // Some outcomes to expect: "/a/./b/../../c//d/" becomes "/c/d/" with its trailing slash kept,
  // "?location" becomes "location=", "A=0" sorts before "a=1" because the order is by byte, and
  // the two x-multi headers join as "x-multi:b,a" in the order given.
  return {
      {"empty-path", {"GET", "https://example.amazonaws.com", {}, ""}, "us-east-1", "service"},
      {"bare-query-name", {"GET", "https://example.amazonaws.com/?location", {}, ""}, "eu-west-1", "service"},
      {"repeated-names-sorted-by-value", {"GET", "https://example.amazonaws.com/?b=2&a=3&a=1&a=2&A=0", {}, ""},
       "us-east-1", "service"},
      {"reserved-in-query",
       {"GET", "https://example.amazonaws.com/?k%2Fey=v%2F%3D%2B%20x~y&plus=a%2Bb&empty=&tilde=~", {}, ""},
       "us-east-1", "service"},
      {"repeated-spaces-and-tabs-in-values",
       {"GET", "https://example.amazonaws.com/", {{"X-Spaced", "  a  \t b   c  "}, {"X-Other", "one"}}, ""},
       "us-east-1", "service"},
      {"two-headers-one-name", {"GET", "https://example.amazonaws.com/", {{"X-Multi", "b"}, {"x-multi", " a "}}, ""},
       "us-east-1", "service"},
      {"dot-segments-and-double-slash", {"GET", "https://example.amazonaws.com/a/./b/../../c//d/", {}, ""},
       "us-east-1", "service"},
      {"percent-in-path-double-encoded", {"GET", "https://example.amazonaws.com/a%20b/c%2Fd", {}, ""}, "us-east-1",
       "service"},
      {"percent-in-path-s3-single", {"GET", "https://s3.us-east-1.amazonaws.com/a%20b/c%2Fd", {}, ""}, "us-east-1",
       "s3", true},
      {"s3-dots-kept", {"GET", "https://s3.us-east-1.amazonaws.com/my.bucket/./x//y", {}, ""}, "us-east-1", "s3", true},
      {"non-default-port", {"GET", "http://localhost:5000/", {}, ""}, "us-east-1", "service"},
      {"empty-json-body", {"POST", "https://ecs.eu-west-1.amazonaws.com/", {{"Content-Type", "application/x-amz-json-1.1"}}, "{}"},
       "eu-west-1", "ecs"},
      {"non-ascii-body", {"POST", "https://ecs.eu-west-1.amazonaws.com/", {{"Content-Type", "application/json"}}, nonAscii},
       "eu-west-1", "ecs"},
      {"session-token", {"POST", "https://sts.amazonaws.com/", {{"Content-Type", "application/x-www-form-urlencoded"}},
                         "Action=GetCallerIdentity&Version=2011-06-15"},
       "us-east-1", "sts", false, "IQoJb3JpZ2luX2VjE+/="},
      {"s3-with-token", {"GET", "https://my-bucket.s3.eu-central-1.amazonaws.com/?notification", {}, ""}, "eu-central-1",
       "s3", true, "tok"},
      {"user-agent-unsigned", {"GET", "https://example.amazonaws.com/", {{"User-Agent", "aws-tallyvane/0.1.0"}}, ""},
       "us-east-1", "service"},
  };
}

// Hands all cases to the Python script as one JSON array on its standard input and returns what it
// prints, parsed. The caller matches results to cases by index.
nlohmann::json runBotocore(const std::vector<SignCase>& cases) {
  nlohmann::json input = nlohmann::json::array();
  for (const auto& c : cases) {
    // An explicit array, so a request without headers is sent as [] and not null. Name and value
    // pairs keep the order and repeated names, which an object would lose.
    nlohmann::json headers = nlohmann::json::array();
    for (const auto& [name, value] : c.request.headers) headers.push_back({name, value});
    // The body travels as hex because dump() throws on strings that aren't valid UTF-8, as the
    // non-ASCII case's body isn't.
    input.push_back({{"method", c.request.method},
                     {"url", c.request.url},
                     {"headers", headers},
                     {"body_hex", toHex(c.request.body)},
                     {"region", c.region},
                     {"service", c.service},
                     {"s3", c.s3},
                     {"access_key", kAccessKey},
                     {"secret_key", kSecretKey},
                     {"token", c.token},
                     {"amz_date", amzDate(c.time)}});
  }
  // The process id keeps test processes running at the same time from overwriting each other's
  // input.
  auto path = std::filesystem::temp_directory_path() / ("tv-sign-cases-" + std::to_string(::getpid()) + ".json");
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // shell opens it.
  std::ofstream(path) << input.dump();
  std::string command = "python3 " + tv::testing::sourceRoot() + "/src/aws/signing/testdata/botocore_signatures.py < " + path.string();
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string output;
  char buffer[4096];
  while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  // pclose waits for the script to end, so the input can be removed afterwards. If the pipe never
  // opened, -1 makes the status check fail.
  int status = pipe != nullptr ? ::pclose(pipe) : -1;
  std::filesystem::remove(path);
  EXPECT_EQ(status, 0) << "botocore reference signer failed";
  // With exceptions off, malformed output gives a discarded value, which the caller's is_array
  // check turns into a plain test failure.
  return nlohmann::json::parse(output, nullptr, false);
}

TEST(SigV4SignerTest, AgreesWithBotocoreOnTrickyRequests) {
  auto cases = trickyCases();
  auto expected = runBotocore(cases);
  ASSERT_TRUE(expected.is_array());
  // Guards the loop's indexing: with a result missing, cases would be compared with the wrong
  // entry or with none.
  ASSERT_EQ(expected.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    SigningResult result = signCase(cases[i]);
    EXPECT_EQ(result.canonical_request, expected[i]["canonical_request"].get<std::string>());
    EXPECT_EQ(result.string_to_sign, expected[i]["string_to_sign"].get<std::string>());
    EXPECT_EQ(result.signature, expected[i]["signature"].get<std::string>());
    // signRequest appends Authorization last, so back() is that header; comparing it whole also
    // covers the credential scope and the signed header names.
    EXPECT_EQ(result.headers.back().second, expected[i]["authorization"].get<std::string>());
  }
}

}  // namespace
}  // namespace tv::aws
