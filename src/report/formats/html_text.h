#pragma once
// Text for an HTML page (and its inline SVG): made visible (report/formats/visible_text.h), then with
// & < > " and ' written as character references, so it is safe in element content and in quoted
// attribute values alike, and well-formed XML too.

#include <string>
#include <string_view>

namespace tv::report {

std::string htmlText(std::string_view text);

}  // namespace tv::report
