#pragma once
// What the report takes from a run log: the counts folded per group, the messages, the resource
// types it could not fold, and the warnings met while reading.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "report/breakdown.h"
#include "report/message_kind.h"

namespace tv::report {

struct RunLogMessage {
  std::size_t line = 0;
  std::string text;
  MessageKind kind = MessageKind::Other;

  bool operator==(const RunLogMessage&) const = default;
};

// A resource type that feeds no category: listed by the report, added to no total.
struct UnknownResourceType {
  std::string name;
  std::size_t firstLine = 0;
  std::size_t rows = 0;
  std::int64_t count = 0;

  bool operator==(const UnknownResourceType&) const = default;
};

struct RunLogContents {
  std::string source;  // the input's name, as errors and warnings give it
  Breakdown breakdown;
  std::vector<RunLogMessage> messages;           // in the order of the run log
  std::vector<UnknownResourceType> unknownTypes;  // in the order first met
  std::vector<std::string> warnings;             // "<source>:<line>: warning: ..."
};

}  // namespace tv::report
