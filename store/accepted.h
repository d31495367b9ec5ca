// Accepted findings: the record of one acceptance, the move of covered
// findings into `issues_shelved`, and the read of all acceptances.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json/json.h"
#include "store/sqlite/sqlite.h"
#include "store/store_error.h"

namespace quarnel::store {

struct AcceptedFinding {
  std::string rule;
  std::optional<std::string> url;  // absent: the whole rule
  std::string note;
  std::int64_t at = 0;  // Unix seconds
  std::int64_t shelved_urls = 0;
  friend bool operator==(const AcceptedFinding&, const AcceptedFinding&) = default;
};

// Moves every `issues` row that an acceptance covers into `issues_shelved`;
// inside the caller's transaction.
StoreResult<void> shelve_accepted(sqlite::Connection& connection);
// All acceptances, by rule then URL id (whole-rule rows first).
StoreResult<std::vector<AcceptedFinding>> read_accepted_findings(sqlite::Connection& connection);

}  // namespace quarnel::store

namespace quarnel::core::json {

template <>
struct JsonRecord<store::AcceptedFinding> {
  static RecordDesc<store::AcceptedFinding> describe();
};

}  // namespace quarnel::core::json
