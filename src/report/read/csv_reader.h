#pragma once
// An RFC 4180 reader for the run log: fields separated by commas, records ended by LF (or CRLF),
// a field in double quotes may hold commas, CR, LF and doubled double quotes. It reads everything
// the run log's writer produces, whose records end in LF and whose fields are quoted only when
// needed, and refuses text that no such writer produces, naming the line. A UTF-8 byte-order mark
// at the start (what spreadsheets save as "CSV UTF-8") is skipped.
//
// Its memory is bounded whatever the input: it holds at most `maxFields` fields of at most
// `maxFieldBytes` bytes each, and fails at the field beyond either limit.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/read/byte_source.h"
#include "base/error.h"

namespace tv::report {

struct CsvRecord {
  std::vector<std::string> fields;
  std::size_t line = 0;  // the line the record begins on, counted from 1

  bool operator==(const CsvRecord&) const = default;
};

struct CsvLimits {
  std::size_t maxFields = 4;
  std::size_t maxFieldBytes = 1 << 20;
  std::string_view recordHint;  // follows the error of a record with too many fields, after "; "
  bool lastLineEndOptional = false;  // a last record without its line end is complete
};

class CsvReader {
 public:
  // `sourceName` names the input in errors ("<source>:<line>: ...").
  CsvReader(ByteSource& source, std::string sourceName, CsvLimits limits = {});

  // The next complete record, or nothing at the end of the input. Fails on a read error and on a
  // double quote inside a field that is not quoted, text after a closing quote, a CR that is not
  // followed by LF outside quotes, a record of more than maxFields fields ("a record of more than 4
  // fields") and a field longer than maxFieldBytes ("field longer than 1048576 bytes").
  Result<std::optional<CsvRecord>> next();

  // Once next() has returned nothing: the line on which an unfinished last record begins, when the
  // input ends inside quotes or after a record's last field without its line end.
  std::optional<std::size_t> unfinishedRecordLine() const { return unfinishedLine_; }

 private:
  static constexpr int kEnd = -1;

  // The next byte, or kEnd at the end of the input or after a read error (kept in readError_).
  int get();
  int peek();
  bool refill();
  // After an opening quote: the field's text up to its closing quote, which is consumed. Sets
  // `unfinished` when the input ends first.
  Status readQuotedField(std::string& field, bool& unfinished);
  // The field's text up to the delimiter that follows (a comma, CR, LF or kEnd), which is consumed
  // and stored in `delimiter`.
  Status readPlainField(std::string& field, int& delimiter);
  std::unexpected<Error> malformed(std::string_view what) const;
  Status append(std::string& field, char c) const;
  void skipByteOrderMark();

  ByteSource& source_;
  std::string name_;
  CsvLimits limits_;
  bool started_ = false;
  std::array<char, 1 << 16> buffer_{};
  std::size_t position_ = 0;
  std::size_t size_ = 0;
  bool atEnd_ = false;
  std::optional<Error> readError_;
  std::size_t line_ = 1;
  std::size_t recordLine_ = 1;
  std::optional<std::size_t> unfinishedLine_;
};

}  // namespace tv::report
