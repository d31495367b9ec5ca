// Finding: one finding of one URL, as the write path takes it and the
// finding reads give it back. An absent detail and the empty text are one
// value (stored as the empty text).
#pragma once

#include <optional>
#include <string>

namespace quarnel::store {

struct Finding {
  std::string issue_id;  // "<category>.<rule>", kept exactly as handed in
  std::string url;
  std::optional<std::string> detail;

  friend bool operator==(const Finding&, const Finding&) = default;
};

}  // namespace quarnel::store
