/*
 * Passes text through visibleText first and escapes its output byte by byte, which leaves
 * multi-byte UTF-8 whole, since the five escaped characters are ASCII.
 */
#include "report/formats/html_text.h"

#include "report/formats/visible_text.h"

namespace tv::report {

std::string htmlText(std::string_view text) {
  std::string out;
  for (char c : visibleText(text)) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace tv::report
