/*
 * Moves the findings that acceptances cover from `issues` to `issues_shelved`, and lists the
 * acceptances with the number of URLs each has shelved. Throughout, an acceptance with url_id 0
 * covers its rule on every URL. The counts come from `issues_shelved`, so they reflect the moves
 * made so far.
 */
#include "store/accepted.h"

namespace quarnel::store {

StoreResult<void> shelve_accepted(sqlite::Connection& connection) {
  {
    auto any = connection.cached("SELECT EXISTS(SELECT 1 FROM accepted)");
    if (!any) return core::fail(storage_error(any.error()));
    auto row = (*any)->step();
    if (!row) return core::fail(storage_error(row.error()));
    if (!*row || (*any)->column_int64(0) == 0) return {};
  }
  // Must run before the delete, which removes the rows it reads. A finding covered by both a
  // whole-rule and a URL acceptance comes out of the join twice; OR IGNORE passes over a row that
  // a unique constraint rejects.
  auto copy = connection.cached(
      "INSERT OR IGNORE INTO issues_shelved(issue_id,url_id,detail) "
      "SELECT i.issue_id,i.url_id,i.detail FROM accepted a JOIN issues i "
      "ON i.issue_id=a.rule AND (a.url_id=0 OR i.url_id=a.url_id)");
  if (!copy) return core::fail(storage_error(copy.error()));
  QUARNEL_TRY_STORE((*copy)->run());
  // Tests cover just as the copy does, so that no uncovered row is removed.
  auto remove = connection.cached(
      "DELETE FROM issues WHERE issue_id IN (SELECT rule FROM accepted) AND EXISTS("
      "SELECT 1 FROM accepted a WHERE a.rule=issues.issue_id "
      "AND (a.url_id=0 OR a.url_id=issues.url_id))");
  if (!remove) return core::fail(storage_error(remove.error()));
  QUARNEL_TRY_STORE((*remove)->run());
  return {};
}

StoreResult<std::vector<AcceptedFinding>> read_accepted_findings(sqlite::Connection& connection) {
  // The LEFT JOIN keeps whole-rule acceptances, whose URL is then null.
  auto statement = connection.prepare(
      "SELECT a.rule, u.url, a.note, a.at, "
      "(SELECT COUNT(DISTINCT s.url_id) FROM issues_shelved s WHERE s.issue_id=a.rule "
      "AND (a.url_id=0 OR s.url_id=a.url_id)) "
      "FROM accepted a LEFT JOIN urls u ON u.id=a.url_id AND a.url_id<>0 "
      "ORDER BY a.rule, a.url_id");
  if (!statement) return core::fail(storage_error(statement.error()));
  std::vector<AcceptedFinding> out;
  for (;;) {
    auto row = (*statement)->step();
    if (!row) return core::fail(storage_error(row.error()));
    if (!*row) break;
    AcceptedFinding a;
    a.rule = (*statement)->column_text(0);
    a.url = (*statement)->column_optional_text(1);
    a.note = (*statement)->column_text(2);
    a.at = (*statement)->column_int64(3);
    a.shelved_urls = (*statement)->column_int64(4);
    out.push_back(std::move(a));
  }
  return out;
}

}  // namespace quarnel::store

namespace quarnel::core::json {

RecordDesc<store::AcceptedFinding> JsonRecord<store::AcceptedFinding>::describe() {
  using A = store::AcceptedFinding;
  // The count's JSON name is `urls`, unlike its member's name.
  return {"AcceptedFinding",
          {field<&A::rule>("rule"), field<&A::url>("url"), field<&A::note>("note"), field<&A::at>("at"),
           field<&A::shelved_urls>("urls")}};
}

}  // namespace quarnel::core::json
