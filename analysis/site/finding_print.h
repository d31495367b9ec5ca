// Test-only: findings printed readably in failed expectations.
#pragma once

#include <ostream>

#include "store/finding.h"

namespace quarnel::store {
inline void PrintTo(const Finding& f, std::ostream* os) {
  *os << "{" << f.issue_id << ", " << f.url << ", " << (f.detail ? "\"" + *f.detail + "\"" : "none")
      << "}";
}
}  // namespace quarnel::store
