// Recommendation-test submissions and runs. A submission is checked,
// graded against its scenario and the products' published cards, and
// stored in the run of its label, all under the service's recommendation
// lock, so two submissions never overwrite each other's run.
#include <unordered_map>

#include "analysis/cards/card_text.h"
#include "analysis/cards/page_card.h"
#include "core/text/unicode.h"
#include "service/runtime/blocking.h"
#include "service/cards/grading.h"
#include "core/os_random.h"
#include "service/service.h"
#include "service/service_state.h"

namespace quarnel::service {

namespace {

// The limits on the label and on reasons count characters, the others count entries. The messages
// below spell the numbers out, so a changed limit needs its message changed too.
inline constexpr std::size_t kMaxRunLabel = 100;
inline constexpr std::size_t kMaxProducts = 3;
inline constexpr std::size_t kMaxMissing = 20;
inline constexpr std::size_t kMaxReasons = 20;
inline constexpr std::size_t kMaxReasonText = 500;
inline constexpr std::size_t kMaxRuns = 100;

ServiceError invalid(const char* message) { return ServiceError::invalid_input(message); }

// Returns the first limit that is broken. An empty ranking is valid: it is the answer that no
// product fits.
std::optional<ServiceError> answer_problem(const std::vector<core::Recommendation>& ranking,
                                           const std::vector<std::string>& missing) {
  if (ranking.size() > kMaxProducts) return invalid("at most three products per answer");
  if (missing.size() > kMaxMissing) return invalid("at most 20 missing-information entries per answer");
  for (const core::Recommendation& product : ranking) {
    if (product.reasons.size() > kMaxReasons) return invalid("at most 20 reasons per product");
    for (const core::Reason& reason : product.reasons) {
      if (core::text::scalar_count(reason.text) > kMaxReasonText ||
          core::text::scalar_count(reason.quote) > kMaxReasonText) {
        return invalid("a reason or its quote is longer than 500 characters");
      }
    }
  }
  return std::nullopt;
}

// The usable facts of the card (value, evidence), then the page's text:
// what an assistant may quote from.
std::string published_text(const core::Card& card, const std::string& page_text) {
  std::string out;
  // A fact with value "TS-1" and evidence "json_ld[0].sku" adds "TS-1", a line break,
  // "json_ld[0].sku" and another break, so one quote may span both. Facts that aren't usable are
  // left out and can't support a quote.
  for (const core::CardProperty& p : core::usable_facts(card)) out += p.value + "\n" + p.evidence + "\n";
  out += "\n";
  out += page_text;
  return out;
}

}  // namespace

Awaitable<ServiceResult<void>> Service::submit_recommendation(std::string crawl_id, std::string scenario_id,
                                                              std::string label,
                                                              std::vector<core::Recommendation> ranking,
                                                              std::vector<std::string> missing) const {
  // The label is trimmed before it is measured, so 100 letters with spaces around them pass. A
  // blank label shares the run called "Run".
  std::string run_label(core::text::trim_white_space(label));
  if (run_label.empty()) run_label = "Run";
  if (core::text::scalar_count(run_label) > kMaxRunLabel) {
    co_return core::fail(invalid("the run label is longer than 100 characters"));
  }
  auto crawl = co_await find_crawl(crawl_id);
  if (!crawl) co_return core::fail(std::move(crawl).error());
  const core::CardTime now = std::chrono::time_point_cast<std::chrono::milliseconds>(clock().now());
  // The job takes its own copies or moved values, and reaches the lock through inner instead of
  // this.
  auto submit = [crawl = std::move(*crawl), inner = inner_, scenario_id = std::move(scenario_id),
                 run_label = std::move(run_label), ranking = std::move(ranking), missing = std::move(missing),
                 now]() -> ServiceResult<std::monostate> {
    // Held from here until save_run returns, because a run is loaded, changed and written back
    // whole. Without it, two submissions for one label could both load the same run, and the later
    // save would drop the other's answer. It is taken inside the job, so it isn't held across a
    // co_await.
    std::lock_guard lock(inner->recommendation_lock);
    store::CrawlFileIo& io = *crawl->io;
    auto scenarios = io.scenarios();
    if (!scenarios) return core::fail(ServiceError::from_core(scenarios.error()));
    const CardScenario* scenario = nullptr;
    for (const CardScenario& s : *scenarios) {
      // Points into *scenarios, which therefore has to stay alive and unchanged until the answer
      // is built.
      if (s.id == scenario_id) scenario = &s;
    }
    if (!scenario) return core::fail(ServiceError::not_found("unknown scenario"));
    if (scenario->draft) {
      return core::fail(invalid("this scenario is still a draft: the user must review and activate it first"));
    }
    // Comes after the scenario checks: an answer with four products for an unknown scenario is
    // reported as "unknown scenario".
    if (auto problem = answer_problem(ranking, missing)) return core::fail(std::move(*problem));

    std::unordered_map<std::string, core::Card> cards;
    for (const core::Recommendation& product : ranking) {
      auto page = io.page_record(product.url);
      if (!page) return core::fail(ServiceError::from_core(page.error()));
      // A URL the crawl has no page for is not an error. It stays in the ranking but gets no card,
      // so none of its quotes are found.
      if (!*page) continue;
      auto stored = io.card_properties(product.url);
      if (!stored) return core::fail(ServiceError::from_core(stored.error()));
      cards.insert_or_assign(product.url, analysis::cards::build_page_card(**page, *stored, now));
    }
    // Tells the grader whether a quote stands in what its own product publishes. A quote copied
    // from another product's page doesn't count.
    const Grade grade = grade_answer(*scenario, ranking, [&](const std::string& url, const std::string& quote) {
      auto card = cards.find(url);
      if (card == cards.end()) return false;
      // The page's text is read again for the check; a failed read counts as none.
      std::string text;
      if (auto page = io.page_record(url); page && *page && (*page)->data) text = (*page)->data->text;
      return analysis::cards::quote_in_text(published_text(card->second, text), quote);
    });

    auto runs = io.runs();
    if (!runs) return core::fail(ServiceError::from_core(runs.error()));
    CardRun run;
    bool found = false;
    for (CardRun& r : *runs) {
      if (r.label == run_label) {
        // Moving the run out is fine: after a match the list isn't used again, and without one
        // only its size is.
        run = std::move(r);
        found = true;
        break;
      }
    }
    if (!found) {
      // The limit concerns new labels only. With 100 runs stored, an answer for an existing label
      // is still taken.
      if (runs->size() >= kMaxRuns) {
        return core::fail(invalid("this crawl already has 100 test runs: use a new crawl or fewer labels"));
      }
      run.id = core::random_uuid();
      run.label = run_label;
      run.started_at = now;
    }
    // A run holds one answer per scenario: a new one replaces the old and goes to the end of the
    // list. Answers to other scenarios stay.
    std::erase_if(run.answers, [&](const CardRunAnswer& a) { return a.scenario_id == scenario->id; });
    CardRunAnswer answer;
    answer.scenario_id = scenario->id;
    // Stored as the name is at submission, next to the id.
    answer.scenario_name = scenario->name;
    answer.answer.scenario_id = scenario->id;
    answer.answer.ranking = ranking;
    answer.answer.missing = missing;
    answer.scored.outcome = grade.outcome;
    answer.scored.grounded = grade.grounded;
    run.answers.push_back(std::move(answer));
    // The only write of the job, so a refusal or failed read before it leaves the stored runs
    // untouched.
    if (auto w = io.save_run(run); !w) return core::fail(ServiceError::from_core(w.error()));
    return std::monostate{};
  };
  auto done = co_await on_blocking_pool(blocking(), std::move(submit));
  if (!done) co_return core::fail(std::move(done).error());
  co_return ServiceResult<void>{};
}

// Returns the outcomes and grounded shares as they were stored; nothing is graded again, so later
// changes to a scenario don't alter them here.
Awaitable<ServiceResult<std::vector<CardRun>>> Service::list_test_runs(std::string crawl_id) const {
  auto crawl = co_await find_crawl(crawl_id);
  if (!crawl) co_return core::fail(std::move(crawl).error());
  auto list = [crawl = std::move(*crawl)]() -> ServiceResult<std::vector<CardRun>> {
    auto runs = crawl->io->runs();
    if (!runs) return core::fail(ServiceError::from_core(runs.error()));
    return std::move(*runs);
  };
  co_return co_await on_blocking_pool(blocking(), std::move(list));
}

}  // namespace quarnel::service
