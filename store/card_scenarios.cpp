/*
 * Keeps card scenarios, and the test runs made with them, in tables of the crawl's database. Lists
 * are stored as JSON text and outcomes as words, each through a pair of helpers that must agree. A
 * run spans two tables, its head and its answers, which are saved together and joined again on
 * reading. Reads go through flushed_read and pass over a row that does not read, reporting it
 * under one of two names.
 */
#include "store/card_scenarios.h"

#include "core/json/json.h"

namespace quarnel::store {

namespace {

constexpr std::string_view kDamagedScenario = "card scenario";
// Also used for the answers of a run, not just its head.
constexpr std::string_view kDamagedRun = "card test run";

template <class T>
std::string list_json(const std::vector<T>& list) {
  return core::json::write_json(list);
}

// Unreadable lists read as empty, without an error.
template <class T>
std::vector<T> read_list(const std::string& text) {
  auto r = core::json::read_json<std::vector<T>>(text);
  return r ? std::move(*r) : std::vector<T>{};
}

const char* outcome_text(Outcome o) {
  switch (o) {
    case Outcome::passed: return "passed";
    case Outcome::partial: return "partial";
    // Leaves the switch for the last return, so a value outside the three is stored as failed too.
    case Outcome::failed: break;
  }
  return "failed";
}

// Inverse of outcome_text. Text it does not know reads as failed without an error, so a new
// outcome needs its word in both functions.
Outcome read_outcome(const std::string& text) {
  if (text == "passed") return Outcome::passed;
  if (text == "partial") return Outcome::partial;
  return Outcome::failed;
}

}  // namespace

StoreResult<void> save_scenario(CrawlAccess& crawl, const Scenario& s) {
  STORE_TRY(lease, crawl.writer(false));
  STORE_TRY(q,
            Query::prepare(lease.db(),
                           "INSERT OR REPLACE INTO card_scenarios(id,name,need,expected,must_not,"
                           "scope,draft,updated_at) VALUES(?1,?2,?3,?4,?5,?6,?7,?8)"));
  q.bind_text(1, s.id)
      .bind_text(2, s.name)
      .bind_text(3, s.need)
      .bind_text(4, list_json(s.expected))
      .bind_text(5, list_json(s.must_not))
      .bind_opt_text(6, s.scope)
      .bind_int(7, s.draft ? 1 : 0)
      .bind_int(8, to_millis(s.updated_at.value_or(now_utc())));
  STORE_CHECK(q.run());
  return {};
}

StoreResult<std::vector<Scenario>> scenarios(CrawlAccess& crawl) {
  STORE_TRY(lease, flushed_read(crawl));
  STORE_TRY(q, Query::prepare(lease.db(),
                              "SELECT id,name,need,expected,must_not,scope,draft,updated_at FROM "
                              "card_scenarios ORDER BY name"));
  std::vector<Scenario> out;
  for (;;) {
    STORE_TRY(row, q.step());
    if (!row) return out;
    Scenario s;
    s.id = q.text(0);
    s.name = q.text(1);
    s.need = q.text(2);
    s.expected = read_list<std::string>(q.text(3));
    s.must_not = read_list<std::string>(q.text(4));
    s.scope = q.opt_text(5);
    s.draft = q.integer(6) != 0;
    s.updated_at = positive_millis(q.integer(7));
    // Has to follow the last column read and come before push_back: it is what keeps a half-read
    // scenario out of the list.
    STORE_CHECK_ROW_OR_PASS_OVER(q, crawl, kDamagedScenario);
    out.push_back(std::move(s));
  }
}

// Removes the scenario's answers from every run but leaves the runs themselves, so a run may end
// up with none. An unknown id deletes nothing and still succeeds.
StoreResult<void> delete_scenario(CrawlAccess& crawl, const std::string& id) {
  STORE_TRY(lease, crawl.writer(false));
  sqlite3* db = lease.db();
  // One transaction: a scenario is never left deleted with its answers kept.
  return in_transaction(db, [&]() -> StoreResult<void> {
    for (const char* sql : {"DELETE FROM card_scenarios WHERE id=?1",
                            "DELETE FROM card_run_answers WHERE scenario_id=?1"}) {
      STORE_TRY(q, Query::prepare(db, sql));
      q.bind_text(1, id);
      STORE_CHECK(q.run());
    }
    return {};
  });
}

StoreResult<void> save_run(CrawlAccess& crawl, const TestRun& run) {
  STORE_TRY(lease, crawl.writer(true));
  sqlite3* db = lease.db();
  // One transaction, so if any answer fails to go in, the run keeps the head and answers it had.
  return in_transaction(db, [&]() -> StoreResult<void> {
    STORE_TRY(head, Query::prepare(db,
                                   "INSERT OR REPLACE INTO card_runs(id,label,started_at) "
                                   "VALUES(?1,?2,?3)"));
    head.bind_text(1, run.id)
        .bind_text(2, run.label)
        .bind_int(3, to_millis(run.started_at.value_or(now_utc())));
    STORE_CHECK(head.run());
    // Saving a run again with fewer answers must not leave old ones behind: if it held scenarios A
    // and B and now has only A, the inserts alone would keep B.
    STORE_TRY(clear, Query::prepare(db, "DELETE FROM card_run_answers WHERE run_id=?1"));
    clear.bind_text(1, run.id);
    STORE_CHECK(clear.run());
    STORE_TRY(insert, Query::prepare(db,
                                     "INSERT OR REPLACE INTO card_run_answers(run_id,scenario_id,"
                                     "scenario_name,ranking,missing,outcome,grounded,created_at) "
                                     "VALUES(?1,?2,?3,?4,?5,?6,?7,?8)"));
    for (const RunAnswer& a : run.answers) {
      // reset readies the statement for new values, since SQLite refuses to bind to one that has
      // been stepped and not reset. The scenario's name is stored with the answer, so a later
      // rename does not reach it.
      insert.reset()
          .bind_text(1, run.id)
          .bind_text(2, a.scenario_id)
          .bind_text(3, a.scenario_name)
          .bind_text(4, core::write_ranking_json(a.answer.ranking))
          .bind_text(5, list_json(a.answer.missing))
          .bind_text(6, outcome_text(a.scored.outcome))
          .bind_real(7, a.scored.grounded)
          .bind_int(8, to_millis(now_utc()));
      STORE_CHECK(insert.run());
    }
    return {};
  });
}

StoreResult<std::vector<TestRun>> runs(CrawlAccess& crawl) {
  STORE_TRY(lease, flushed_read(crawl));
  sqlite3* db = lease.db();
  STORE_TRY(
      q, Query::prepare(db, "SELECT id,label,started_at FROM card_runs ORDER BY started_at DESC"));
  std::vector<TestRun> out;
  for (;;) {
    STORE_TRY(row, q.step());
    if (!row) break;
    TestRun r;
    r.id = q.text(0);
    r.label = q.text(1);
    r.started_at = positive_millis(q.integer(2));
    STORE_CHECK_ROW_OR_PASS_OVER(q, crawl, kDamagedRun);
    out.push_back(std::move(r));
  }
  // Fills in the answers once all heads are read, with one query per run; a run without answers
  // stays in the list.
  for (TestRun& r : out) {
    STORE_TRY(a,
              Query::prepare(db,
                             "SELECT scenario_id,scenario_name,ranking,missing,outcome,grounded\n"
                             "FROM card_run_answers WHERE run_id=?1 ORDER BY scenario_name"));
    a.bind_text(1, r.id);
    for (;;) {
      STORE_TRY(row, a.step());
      if (!row) break;
      RunAnswer answer;
      answer.scenario_id = a.text(0);
      answer.scenario_name = a.text(1);
      answer.answer.scenario_id = answer.scenario_id;
      answer.answer.ranking = core::read_stored_ranking(a.text(2));
      answer.answer.missing = read_list<std::string>(a.text(3));
      answer.scored.outcome = read_outcome(a.text(4));
      answer.scored.grounded = a.real(5);
      // Drops only this answer; the run and its other answers stay.
      STORE_CHECK_ROW_OR_PASS_OVER(a, crawl, kDamagedRun);
      r.answers.push_back(std::move(answer));
    }
  }
  return out;
}

}  // namespace quarnel::store
