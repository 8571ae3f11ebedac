#pragma once
// One field of the CSV files the scan writes (the run log, the accounts file): written as is, or
// in double quotes when it must be: when it holds a comma, a double quote, CR or LF, when it is
// the two characters \. (which some readers take as an end-of-data mark), or when it begins with a
// white-space character (which some readers trim). Inside quotes a double quote is doubled and
// every other byte is written as it is, so any value reads back unchanged.

#include <initializer_list>
#include <string>
#include <string_view>

namespace tv {

bool csvFieldNeedsQuotes(std::string_view field);

// Appends `field` to `out` in its CSV form.
void appendCsvField(std::string& out, std::string_view field);

// Appends one record of `fields`, separated by commas and ended by LF.
void appendCsvRecord(std::string& out, std::initializer_list<std::string_view> fields);

}  // namespace tv
