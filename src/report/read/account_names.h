#pragma once
// The names file of -names: one account a line, its id then its name, either as CSV ("id,name";
// a name holding commas may be quoted or not) or as the AWS CLI's text output ("id<TAB>name"),
//   aws organizations list-accounts --query 'Accounts[].[Id,Name]' --output text > names.txt
// The first line tells which: with a tab in it the file is tab-separated text, where a line is
// split at its first tab and quotes are part of the name; else CSV, read after RFC 4180.
// A first line "Id,Name" (any case, "Account" for "Id"; a tab for the comma) is a header and
// skipped; a byte-order mark is skipped. An id is twelve digits; anything else is an error naming
// the file and the line (for fewer digits, with a hint that a spreadsheet may have dropped the
// leading zeros).
//
// Only the names of the accounts the run logs hold are kept, so a names file of a large
// organization costs no more than the estate reported. Warnings: an account named twice with
// different names (the later name is used), and no id of the file in the run logs.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "report/read/byte_source.h"
#include "base/error.h"

namespace tv::report {

using AccountNames = std::map<std::string, std::string, std::less<>>;

struct NamesRead {
  AccountNames names;
  std::vector<std::string> warnings;  // "<source>:<line>: warning: ..." or "<source>: warning: ..."
};

// `wanted` says whether the run logs hold an account id.
Result<NamesRead> readAccountNames(ByteSource& source, const std::string& sourceName,
                                   const std::function<bool(std::string_view id)>& wanted);

}  // namespace tv::report
