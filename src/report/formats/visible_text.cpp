/*
 * Walks through the text one decoded character at a time, copying what may be shown byte for byte
 * and replacing the rest by escapes taken from quote(). Both public functions share this loop and
 * differ only in whether a line feed is kept.
 */
#include "report/formats/visible_text.h"

#include "utils/quote.h"
#include "utils/utf8.h"

namespace tv::report {

namespace {

std::string escapedInvisible(std::string_view text, bool keepLineFeeds) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const utf8::Decoded decoded = utf8::decodeFirst(text);
    const std::string_view encoded = text.substr(0, decoded.width);
    if (decoded.valid && ((keepLineFeeds && decoded.rune == '\n') || isPrintable(decoded.rune))) {
      out += encoded;
    } else {
      const std::string quoted = quote(encoded);
      // The first and last characters are the quotation marks that quote() puts around its result,
      // so only the escape is appended. Quotation marks and backslashes of the text itself are
      // printable and take the other branch, which is why they are not doubled.
      out.append(quoted, 1, quoted.size() - 2);
    }
    // The loop ends only because each pass removes what it handled, so decodeFirst must report a
    // width of at least one for invalid bytes too.
    text.remove_prefix(decoded.width);
  }
  return out;
}

}  // namespace

std::string visibleText(std::string_view text) { return escapedInvisible(text, true); }

std::string visibleLine(std::string_view text) { return escapedInvisible(text, false); }

}  // namespace tv::report
