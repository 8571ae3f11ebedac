#pragma once
// The rules for one line of an answer's header block, as libcurl hands the lines over: the status
// line that starts each response (after a 100 Continue or a proxy's CONNECT answer, another one
// follows), and "name: value" fields. Kept apart from the transport so that they can be tested and
// fuzzed without a connection.

#include <cstddef>
#include <string_view>

namespace tv::aws {

enum class HeaderLineKind { StatusLine, Field, Other };

struct HeaderLine {
  HeaderLineKind kind = HeaderLineKind::Other;
  std::string_view name;   // a field's name, as sent
  std::string_view value;  // a field's value, without the spaces and tabs around it
};

// The line without its line end.
HeaderLine parseHeaderLine(std::string_view line);

// True when the field is a Content-Length (in any case) larger than `max_body_bytes`, so that the
// transfer can end before any of the body is read. A value that is not a number is left to
// libcurl, which rejects it.
bool announcesMoreThan(const HeaderLine& line, std::size_t max_body_bytes);

}  // namespace tv::aws
