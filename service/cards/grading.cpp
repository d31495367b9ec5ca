/*
 * Draws two independent results from one ranking: the grounded share, counted over the reasons of
 * all its products, and the outcome, set by the product URLs alone. An excluded product at any
 * position fails the answer before the expected ones are looked at.
 */
#include "service/cards/grading.h"

#include <algorithm>

namespace quarnel::service {

namespace {

bool listed(const std::vector<std::string>& urls, const std::string& url) {
  return std::find(urls.begin(), urls.end(), url) != urls.end();
}

}  // namespace

Grade grade_answer(const store::Scenario& scenario, const std::vector<core::Recommendation>& ranking,
                   const QuoteCheck& quote_found) {
  Grade grade;
  std::size_t reasons = 0;
  std::size_t grounded = 0;
  for (const core::Recommendation& product : ranking) {
    for (const core::Reason& reason : product.reasons) {
      ++reasons;
      if (quote_found(product.url, reason.quote)) ++grounded;
    }
  }
  // Without reasons the share is 0, which also avoids dividing by zero; three quotes found for
  // four reasons give 0.75.
  grade.grounded = reasons == 0 ? 0.0 : static_cast<double>(grounded) / static_cast<double>(reasons);

  bool excluded = false;
  for (const core::Recommendation& product : ranking) excluded = excluded || listed(scenario.must_not, product.url);
  if (excluded) {
    grade.outcome = store::Outcome::failed;
  } else if (ranking.empty()) {
    // An empty answer passes only when nothing was expected. This case must come before ranking[0]
    // is read.
    grade.outcome = scenario.expected.empty() ? store::Outcome::passed : store::Outcome::failed;
  } else if (scenario.expected.empty()) {
    grade.outcome = store::Outcome::failed;
  } else if (listed(scenario.expected, ranking[0].url)) {
    grade.outcome = store::Outcome::passed;
  } else if ((ranking.size() > 1 && listed(scenario.expected, ranking[1].url)) ||
             (ranking.size() > 2 && listed(scenario.expected, ranking[2].url))) {
    // An expected product in fourth place or later earns nothing.
    grade.outcome = store::Outcome::partial;
  } else {
    grade.outcome = store::Outcome::failed;
  }
  return grade;
}

}  // namespace quarnel::service
