#pragma once
// The names file of -names: one account a line, its id then its name, either as CSV ("id,name";
// a name holding commas may be quoted or not) or as the AWS CLI's text output ("id<TAB>name"),
//   aws organizations list-accounts --query 'Accounts[].[Id,Name]' --output text > names.txt
// A first line "Id,Name" (any case, "Account" for "Id") is a header and skipped; a byte-order mark
// is skipped. An id is twelve digits; anything else is an error naming the file and the line.

#include <map>
#include <string>

#include "report/read/byte_source.h"
#include "base/error.h"

namespace tv::report {

using AccountNames = std::map<std::string, std::string, std::less<>>;

Result<AccountNames> readAccountNames(ByteSource& source, const std::string& sourceName);

}  // namespace tv::report
