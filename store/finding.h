// Finding: one finding of one URL, as the write path takes it and the
// finding reads give it back. An absent detail and the empty text are one
// value (stored as the empty text).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarnel::store {

struct Finding {
  std::string issue_id;  // "<category>.<rule>", kept exactly as handed in
  std::string url;
  std::optional<std::string> detail;

  friend bool operator==(const Finding&, const Finding&) = default;
};

// A part of a long list of findings handed to the writer, with the URL id of
// each beside it when the caller knows it (0: the writer looks it up).
struct FindingSlice {
  std::vector<Finding> findings;
  std::vector<std::int64_t> url_ids;  // empty, or one per finding
  std::uint64_t total = 0;            // the rows of all slices, when known
};

}  // namespace quarnel::store
