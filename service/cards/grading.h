// How one recommendation-test answer is graded against its scenario: the
// outcome from the positions of expected and excluded products (URLs
// compared as exact text), and the share of reasons whose quote the
// product's published card holds.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/records/crawl_facts.h"
#include "store/card_scenarios.h"

namespace quarnel::service {

struct Grade {
  store::Outcome outcome = store::Outcome::failed;
  double grounded = 0;
};

// `quote_found(url, quote)`: whether the published text of the product at
// `url` holds the quote.
using QuoteCheck = std::function<bool(const std::string& url, const std::string& quote)>;

Grade grade_answer(const store::Scenario& scenario, const std::vector<core::Recommendation>& ranking,
                   const QuoteCheck& quote_found);

}  // namespace quarnel::service
