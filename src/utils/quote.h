#pragma once
// Double-quoted text with backslash escapes, as "%q" prints it in the system's messages.

#include <string>
#include <string_view>

namespace tv {

// `text` in double quotes. Double quotes and backslashes get a backslash; printable characters
// (letters, marks, numbers, punctuation, symbols and the ASCII space) stay as they are; \a \b \f
// \n \r \t \v use their short escapes; other control characters become \xHH, other unprintable
// characters \uHHHH or \UHHHHHHHH, and a byte that is not valid UTF-8 becomes \xHH.
std::string quote(std::string_view text);

// Whether `rune` prints as itself inside quote().
bool isPrintable(char32_t rune);

}  // namespace tv
