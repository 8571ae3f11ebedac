// The small texts of the wire: ISO 8601 timestamps and epoch seconds, HTTP dates and the clock-skew
// offset learned from them, URLs, percent-encoding, form bodies, the SigV4 canonical request of
// odd methods, paths, queries, headers and bodies, and the header lines of an answer as the
// transport reads them (the Content-Length limit).

#include <strings.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "aws/http/response_header.h"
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

// A Content-Length of digits alone announces more than the limit exactly when its number is
// larger; anything else announces nothing.
bool largerThan(std::string_view digits, std::size_t limit) {
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  const std::string bound = std::to_string(limit);
  return digits.size() != bound.size() ? digits.size() > bound.size() : digits > bound;
}

// Piece 0: header lines, each as libcurl hands one over (with its line end).
void headerLines(std::string_view text) {
  for (auto line : fz::splitAt(text, '\n')) {
    const std::string with_end = std::string(line) + "\r\n";
    const HeaderLine parsed = parseHeaderLine(with_end);
    if (parsed.kind != HeaderLineKind::Field) continue;
    if (parsed.name.find(':') != std::string_view::npos) fz::propertyBroken();
    const auto value = parsed.value;
    if (!value.empty() && (value.front() == ' ' || value.front() == '\t' || value.back() == ' ' || value.back() == '\t'))
      fz::propertyBroken();
    const bool content_length = parsed.name.size() == 14 && strncasecmp(parsed.name.data(), "content-length", 14) == 0;
    const bool digits = !value.empty() && value.find_first_not_of("0123456789") == std::string_view::npos;
    for (std::size_t limit : {std::size_t{0}, std::size_t{64} << 10, std::size_t{128} << 20, SIZE_MAX}) {
      if (announcesMoreThan(parsed, limit) != (content_length && digits && largerThan(value, limit))) fz::propertyBroken();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fz::FuzzInput input(data, size);
  switch (input.choose(6)) {
    case 0: timestamps(input.piece(0)); break;
    case 1: httpDate(input.piece(0)); break;
    case 2: url(input.piece(0)); break;
    case 3: formBody(input.piece(0)); break;
    case 4: signature(input); break;
    default: headerLines(input.piece(0)); break;
  }
  return 0;
}
