// The small texts of the wire: ISO 8601 timestamps and epoch seconds, HTTP dates and the clock-skew
// offset learned from them, URLs, percent-encoding, form bodies, and the SigV4 canonical request
// of odd methods, paths, queries, headers and bodies.

#include <cstdlib>
#include <string>

#include "aws/http/uri.h"
#include "aws/protocol/form_body.h"
#include "aws/protocol/timestamp.h"
#include "aws/retry/clock_skew.h"
#include "aws/signing/sigv4_signer.h"
#include "support/fuzz_input.h"

using namespace tv::aws;
namespace fz = tv::fuzz;

namespace {

const tv::Clock::TimePoint kNow = std::chrono::sys_days{std::chrono::year{2026} / 12 / 15} + std::chrono::hours(3);

void timestamps(std::string_view text) {
  (void)parseIso8601(text);
  const std::string copy(text);
  (void)fromEpochSeconds(std::strtod(copy.c_str(), nullptr));
}

void httpDate(std::string_view text) {
  if (auto server_time = parseHttpDate(text)) {
    ClockSkew skew;
    skew.learn(*server_time, kNow);
    (void)skew.adjust(kNow);
  }
}

void url(std::string_view text) {
  if (auto parsed = parseUrl(text)) (void)parsed->hostHeader();
  // Encoding then decoding gives back every byte.
  for (bool keep_slash : {false, true}) {
    if (percentDecode(percentEncode(text, keep_slash)) != text) fz::propertyBroken();
  }
  (void)percentDecode(text);
}

// Pieces: form pairs as "name=value" lines.
void formBody(std::string_view text) {
  FormBody body;
  for (auto line : fz::splitAt(text, '\n')) {
    const auto equals = line.find('=');
    body.add(line.substr(0, equals), equals == std::string_view::npos ? std::string_view() : line.substr(equals + 1));
  }
  (void)body.str();
}

// Pieces: method, URL, header lines "name: value", body; the last byte of the method picks S3's rules.
void signature(const fz::FuzzInput& input) {
  HttpRequest request;
  request.method = std::string(input.piece(0));
  request.url = std::string(input.piece(1));
  for (auto line : fz::splitAt(input.piece(2), '\n')) {
    if (line.empty()) continue;
    const auto colon = line.find(':');
    request.headers.emplace_back(std::string(line.substr(0, colon)),
                                 colon == std::string_view::npos ? std::string() : std::string(line.substr(colon + 1)));
  }
  request.body = std::string(input.piece(3));
  const Credentials credentials{"AKIDEXAMPLE", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY", "token", false, {}};
  const bool s3 = !request.method.empty() && (request.method.back() & 1);
  (void)signRequest(request, credentials, SigningParams{"us-east-1", s3 ? "s3" : "ec2", kNow, s3});
  (void)amzDate(kNow);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fz::FuzzInput input(data, size);
  switch (input.choose(5)) {
    case 0: timestamps(input.piece(0)); break;
    case 1: httpDate(input.piece(0)); break;
    case 2: url(input.piece(0)); break;
    case 3: formBody(input.piece(0)); break;
    default: signature(input); break;
  }
  return 0;
}
