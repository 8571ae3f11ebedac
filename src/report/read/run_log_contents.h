#pragma once
// What the report takes from its run logs: the estate's counts and failures, the messages, and
// the warnings met while reading. Message texts are kept only when they are to be listed (-v);
// otherwise only how many there are of each kind.

#include <array>
#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

#include "report/read/estate.h"
#include "report/read/message_kind.h"

namespace tv::report {

struct RunLogMessage {
  RecordPlace place;  // shown by placeName()
  std::string text;
  MessageKind kind = MessageKind::Other;

  bool operator==(const RunLogMessage& other) const {
    return place.source == other.place.source && place.line == other.place.line && text == other.text &&
           kind == other.kind;
  }
};

struct MessageData {
  std::array<std::size_t, kMessageKindCount> byKind{};
  std::size_t all = 0;
  bool textsKept = false;
  std::vector<RunLogMessage> texts;  // with textsKept, every message in the order read

  bool operator==(const MessageData&) const = default;
};

struct RunLogContents {
  Estate estate;
  MessageData messages;
  // The first line of the organization's failure message, when there is one.
  std::string organizationNotListed;
  std::vector<std::string> warnings;  // "<source>:<line>: warning: ..."
  std::unordered_set<std::uint32_t> unknownTypesSeen;  // by the estate's type index: each is warned of once
};

// A resource type that feeds no category: listed by the report, added to no total.
struct UnknownResourceType {
  std::string name;
  std::string firstPlace;  // "line 2", or "b.csv:2" when several logs are read
  std::size_t rows = 0;
  std::int64_t count = 0;

  bool operator==(const UnknownResourceType&) const = default;
};

// "line <n>" for the one log read, "<source>:<n>" among several.
std::string placeName(const std::vector<std::string>& sources, RecordPlace place);

}  // namespace tv::report
