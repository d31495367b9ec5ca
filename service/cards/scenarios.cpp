// Recommendation-test scenarios: save (checked, then one insert-or-replace),
// list, delete, and the console's CSV import and export.
#include "export/output_file.h"
#include "service/runtime/blocking.h"
#include "service/cards/scenario_csv.h"
#include "service/cards/scenario_rules.h"
#include "service/service.h"
#include "store/card_scenarios.h"

namespace quarnel::service {

namespace {

// Cuts off what is finer than a millisecond: time_point_cast truncates, so 5.9 ms becomes 5 ms.
core::CardTime card_now(const Clock& clock) {
  return std::chrono::time_point_cast<std::chrono::milliseconds>(clock.now());
}

}  // namespace

// The input is checked before the crawl is looked up, so a bad scenario is reported even when the
// crawl id is unknown as well. The id and the time are settled here; only the write runs on the
// blocking pool.
Awaitable<ServiceResult<CardScenario>> Service::save_scenario(std::string crawl_id, ScenarioInput input) const {
  if (auto problem = scenario_problem(input)) co_return core::fail(ServiceError::invalid_input(*problem));
  CardScenario scenario = complete_scenario(input, card_now(clock()));
  auto crawl = co_await find_crawl(crawl_id);
  if (!crawl) co_return core::fail(std::move(crawl).error());
  // The job owns the crawl handle and the record, so it refers to nothing in the coroutine's
  // frame.
  auto save = [crawl = std::move(*crawl), scenario = std::move(scenario)]() -> ServiceResult<CardScenario> {
    if (auto w = crawl->io->save_scenario(scenario); !w) return core::fail(ServiceError::from_core(w.error()));
    // Handing the record back is how the caller learns an id that was made for a blank one.
    return scenario;
  };
  co_return co_await on_blocking_pool(blocking(), std::move(save));
}

Awaitable<ServiceResult<std::vector<CardScenario>>> Service::list_scenarios(std::string crawl_id) const {
  auto crawl = co_await find_crawl(crawl_id);
  if (!crawl) co_return core::fail(std::move(crawl).error());
  auto list = [crawl = std::move(*crawl)]() -> ServiceResult<std::vector<CardScenario>> {
    auto rows = crawl->io->scenarios();
    if (!rows) return core::fail(ServiceError::from_core(rows.error()));
    return std::move(*rows);
  };
  co_return co_await on_blocking_pool(blocking(), std::move(list));
}

// Deleting an id that no scenario has counts as success; an error means an unknown crawl or a
// failed store call.
Awaitable<ServiceResult<void>> Service::delete_scenario(std::string crawl_id, std::string scenario_id) const {
  auto crawl = co_await find_crawl(crawl_id);
  if (!crawl) co_return core::fail(std::move(crawl).error());
  auto remove = [crawl = std::move(*crawl), scenario_id = std::move(scenario_id)]() -> ServiceResult<std::monostate> {
    if (auto w = crawl->io->delete_scenario(scenario_id); !w) return core::fail(ServiceError::from_core(w.error()));
    return std::monostate{};
  };
  auto done = co_await on_blocking_pool(blocking(), std::move(remove));
  if (!done) co_return core::fail(std::move(done).error());
  co_return ServiceResult<void>{};
}

// Every scenario is checked before the first write, so one that breaks a rule leaves the store as
// it was. The records are then saved as given: complete_scenario isn't called, and id and
// updated_at stay those of the caller.
Awaitable<ServiceResult<void>> Service::import_scenarios(std::string crawl_id,
                                                         std::vector<CardScenario> scenarios) const {
  for (std::size_t i = 0; i < scenarios.size(); ++i) {
    if (auto problem = scenario_problem(scenario_input(scenarios[i]))) {
      // Positions count from 1: a fault in scenarios[2] is reported as "scenario 3: ".
      co_return core::fail(ServiceError::invalid_input("scenario " + std::to_string(i + 1) + ": " + *problem));
    }
  }
  auto crawl = co_await find_crawl(crawl_id);
  if (!crawl) co_return core::fail(std::move(crawl).error());
  auto store_all = [crawl = std::move(*crawl), scenarios = std::move(scenarios)]() -> ServiceResult<std::monostate> {
    // Saving replaces by id, so of two records with the same id the later one stays.
    for (const CardScenario& s : scenarios) {
      if (auto w = crawl->io->save_scenario(s); !w) return core::fail(ServiceError::from_core(w.error()));
    }
    return std::monostate{};
  };
  auto done = co_await on_blocking_pool(blocking(), std::move(store_all));
  if (!done) co_return core::fail(std::move(done).error());
  co_return ServiceResult<void>{};
}

Awaitable<ServiceResult<std::uint64_t>> Service::export_scenarios(std::string crawl_id,
                                                                  std::filesystem::path file) const {
  auto crawl = co_await find_crawl(crawl_id);
  if (!crawl) co_return core::fail(std::move(crawl).error());
  auto write = [crawl = std::move(*crawl), file = std::move(file)]() -> ServiceResult<std::uint64_t> {
    // The rows are read before the output is created, so a failed read touches no file.
    auto rows = crawl->io->scenarios();
    if (!rows) return core::fail(ServiceError::from_core(rows.error()));
    auto out = exporting::OutputFile::create(file);
    if (!out) return core::fail(ServiceError::from_core(out.error()));
    if (auto w = out->write(scenario_csv(*rows)); !w) return core::fail(ServiceError::from_core(w.error()));
    // Commit comes last, after the whole text is written; a failed write returns before it.
    if (auto c = out->commit(); !c) return core::fail(ServiceError::from_core(c.error()));
    // Counts scenarios, not lines of the file: two scenarios give 2, without the header.
    return static_cast<std::uint64_t>(rows->size());
  };
  co_return co_await on_blocking_pool(blocking(), std::move(write));
}

}  // namespace quarnel::service
