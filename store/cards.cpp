/*
 * Keeps card rows, card properties and card meta values in the crawl's SQLite database and builds
 * the cards of eligible pages. Reads take their lease from flushed_read and writes from
 * crawl.writer; the two bulk writes run in one transaction each, so they apply whole or not at
 * all. Notes sit in the meta table and are joined to their rows by address after each row is read.
 * A damaged card or property row is reported and passed over, so one bad cell does not end a list.
 */
#include "store/cards.h"

#include "core/json/json.h"
#include "core/text/unicode.h"

namespace quarnel::store {

namespace {

// The order is a contract: read_card reads these columns by index from 0 to 13, and replace_cards
// binds them as ?1 to ?14. A column added in the middle shifts the numbers in both.
constexpr const char* kCardColumns =
    "url,kind,title,missing_openai,missing_merchant,not_found,proposals,ready_openai,ready_"
    "merchant,"
    "has_html,internal_rank,priority,bot_hits,built_at";
// Read by index in read_property and bound in the same order in upsert_card_properties; change all
// three together.
constexpr const char* kPropColumns =
    "url,key,value,evidence,class,status,source,proposed_by,created_at,updated_at";

// A card's notes are a meta value of their own, "cards.notes:" and its URL
// (a JSON array of texts): the cards table has no column for them, and a
// build replaces them with the rows.
constexpr std::string_view kNotesPrefix = "cards.notes:";
// In ASCII ';' follows ':' directly, so this half-open range covers exactly the keys that start
// with "cards.notes:". Other card meta values, such as "cards.without_html", lie outside it and
// survive.
constexpr const char* kDeleteNotes = "DELETE FROM meta WHERE key >= 'cards.notes:' AND key < 'cards.notes;'";

constexpr const char* kSelectNotes = "SELECT value FROM meta WHERE key=?1";

constexpr std::string_view kDamagedCard = "card";
constexpr std::string_view kDamagedCardProperty = "card property";

// The row's notes through a prepared kSelectNotes; a value that does not
// read counts as no notes (a cell of the wrong type is reported as well).
StoreResult<void> read_notes(CrawlAccess& crawl, Query& q, CardRow& row) {
  q.reset().bind_text(1, std::string(kNotesPrefix) + row.url);
  STORE_TRY(found, q.step());
  // No entry is the normal case for a card without notes, because replace_cards writes none for an
  // empty list.
  if (!found) return {};
  const std::optional<std::string> text = q.opt_text(0);
  // The damage is reported under the card's address and the call still succeeds, so the card stays
  // in the list and loses its notes alone.
  if (auto damaged = q.take_damage(kDamagedCard)) {
    damaged->url = row.url;
    crawl.report_damaged(std::move(*damaged));
    return {};
  }
  STORE_CHECK_ROW(q);
  if (text) {
    if (auto notes = core::json::read_json<std::vector<std::string>>(*text)) row.notes = std::move(*notes);
  }
  return {};
}


// Turns the current row into a CardRow without failing by itself: the cell reads return plain
// values, so callers must check the query afterwards and before they use the result. A kind other
// than "product" reads as page.
CardRow read_card(Query& q) {
  CardRow r;
  r.url = q.text(0);
  r.kind = q.text(1) == "product" ? CardKind::product : CardKind::page;
  r.title = q.opt_text(2);
  r.missing_openai = static_cast<std::uint32_t>(q.integer(3));
  r.missing_merchant = static_cast<std::uint32_t>(q.integer(4));
  r.not_found = static_cast<std::uint32_t>(q.integer(5));
  r.proposals = static_cast<std::uint32_t>(q.integer(6));
  r.ready_openai = q.integer(7) != 0;
  r.ready_merchant = q.integer(8) != 0;
  r.has_html = q.integer(9) != 0;
  r.internal_rank = q.opt_real(10);
  r.priority = q.opt_real(11);
  r.bot_hits = static_cast<std::uint64_t>(q.integer(12));
  // A stored 0 means no time; millis_or_zero writes it that way.
  r.built_at = positive_millis(q.integer(13));
  return r;
}

// Like read_card, needs a row check by the caller afterwards. A class other than "inference" reads
// as fact.
CardProperty read_property(Query& q) {
  CardProperty p;
  // A status text the store does not know reads as verified.
  p.status = PropertyStatus::verified;
  p.url = q.text(0);
  p.key = q.text(1);
  p.value = q.text(2);
  p.evidence = q.text(3);
  p.property_class = q.text(4) == "inference" ? PropertyClass::inference : PropertyClass::fact;
  std::string status = q.text(5);
  // Tries the values 0 to 6 against their texts. A status numbered 7 or higher would not be
  // matched and would read as verified, so the bound has to grow with the enum.
  for (int i = 0; i < 7; ++i)
    if (status == property_status_text(static_cast<PropertyStatus>(i))) p.status = static_cast<PropertyStatus>(i);
  std::string source = q.text(6);
  // The same search over the values 0 to 2; a text that matches none leaves the source as
  // CardProperty initialises it.
  for (int i = 0; i < 3; ++i)
    if (source == property_source_text(static_cast<PropertySource>(i))) p.source = static_cast<PropertySource>(i);
  p.proposed_by = q.opt_text(7);
  p.created_at = positive_millis(q.integer(8));
  p.updated_at = positive_millis(q.integer(9));
  return p;
}

// The counterpart of positive_millis on the read side: an absent time is stored as 0.
std::int64_t millis_or_zero(const std::optional<DateTime>& t) {
  return t ? to_millis(*t) : 0;
}

}  // namespace

StoreResult<bool> has_cards(CrawlAccess& crawl) {
  STORE_TRY(lease, flushed_read(crawl));
  STORE_TRY(q, Query::prepare(lease.db(), "SELECT COUNT(*) FROM cards"));
  STORE_TRY(n, q.single_int());
  return n > 0;
}

// Walks the cards in address order. The visitor returns false to stop early, which still counts as
// success; it runs while the lease and both statements are open.
StoreResult<void> cards(CrawlAccess& crawl, const std::function<bool(const CardRow&)>& visitor) {
  STORE_TRY(lease, flushed_read(crawl));
  STORE_TRY(q, Query::prepare(lease.db(),
                              std::string("SELECT ") + kCardColumns + " FROM cards ORDER BY url"));
  STORE_TRY(notes, Query::prepare(lease.db(), kSelectNotes));
  for (;;) {
    STORE_TRY(row, q.step());
    if (!row) return {};
    CardRow r = read_card(q);
    // Checked before the notes are looked up, since a damaged row may have no usable address; such
    // a row does not reach the visitor.
    STORE_CHECK_ROW_OR_PASS_OVER(q, crawl, kDamagedCard, RowPage{0, -1});
    STORE_CHECK(read_notes(crawl, notes, r));
    if (!visitor(r)) return {};
  }
}

// Swaps the whole table for the given rows; an empty list clears it. A repeated address fails the
// plain INSERT, and the transaction then restores the old cards and notes.
StoreResult<void> replace_cards(CrawlAccess& crawl, const std::vector<CardRow>& rows) {
  STORE_TRY(lease, crawl.writer(true));
  sqlite3* db = lease.db();
  return in_transaction(db, [&]() -> StoreResult<void> {
    STORE_CHECK(exec(db, "DELETE FROM cards"));
    // Old notes must go first: a card that now has none writes no entry below, so a leftover one
    // would show up as its notes.
    STORE_CHECK(exec(db, kDeleteNotes));
    STORE_TRY(notes, Query::prepare(db, "INSERT OR REPLACE INTO meta(key,value) VALUES(?1,?2)"));
    STORE_TRY(insert,
              Query::prepare(db, std::string("INSERT INTO cards(") + kCardColumns +
                                     ") VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14)"));
    for (const CardRow& r : rows) {
      // The statement is reused, so it is reset before each row. bot_hits is unsigned 64-bit and
      // SQLite integers are signed, hence the cap.
      insert.reset()
          .bind_text(1, r.url)
          .bind_text(2, r.kind == CardKind::product ? "product" : "page")
          .bind_opt_text(3, r.title)
          .bind_int(4, r.missing_openai)
          .bind_int(5, r.missing_merchant)
          .bind_int(6, r.not_found)
          .bind_int(7, r.proposals)
          .bind_int(8, r.ready_openai ? 1 : 0)
          .bind_int(9, r.ready_merchant ? 1 : 0)
          .bind_int(10, r.has_html ? 1 : 0)
          .bind_opt_real(11, r.internal_rank)
          .bind_opt_real(12, r.priority)
          .bind_int(13, cap_i64(r.bot_hits))
          .bind_int(14, millis_or_zero(r.built_at));
      STORE_CHECK(insert.run());
      if (r.notes.empty()) continue;
      notes.reset().bind_text(1, std::string(kNotesPrefix) + r.url).bind_text(2, core::json::write_json(r.notes));
      STORE_CHECK(notes.run());
    }
    return {};
  });
}

// Builds one WHERE clause and uses it twice, for the total of all matches and for the requested
// page. Filter, kind and text narrow each other: the products filter with kind page gives "WHERE
// kind='product' AND kind=?", which matches nothing.
StoreResult<CardPage> search_cards(CrawlAccess& crawl, const CardQuery& query) {
  STORE_TRY(lease, flushed_read(crawl));
  sqlite3* db = lease.db();
  // Indexed by the number of the CardFilter value, so the entries must stay in the order of that
  // enum.
  static constexpr const char* kFilters[] = {"",
                                             " WHERE kind='product'",
                                             " WHERE (missing_openai>0 OR missing_merchant>0)",
                                             " WHERE not_found>0",
                                             " WHERE (ready_openai=1 OR ready_merchant=1)",
                                             " WHERE proposals>0",
                                             " WHERE bot_hits>0"};
  std::string where = kFilters[static_cast<int>(query.filter)];
  // Values are bound by position and must be pushed in the order of the question marks: kind,
  // three needles, limit, offset.
  std::vector<SqlValue> params;
  if (query.kind) {
    where += where.empty() ? " WHERE" : " AND";
    where += " kind=?";
    params.push_back(SqlValue::of_text(*query.kind == CardKind::product ? "product" : "page"));
  }
  // Text made up of white space is the same as no search.
  std::string_view trimmed = core::text::trim_white_space(query.text);
  if (!trimmed.empty()) {
    where += where.empty() ? " WHERE" : " AND";
    // The address as typed or as it reads ("セール" finds "/%E3%82%BB...").
    where +=
        " (instr(unicode_lower(url),?)>0 OR instr(unicode_lower(iri_form(url)),?)>0 OR "
        "instr(unicode_lower(title),?)>0)";
    // The needle is lowered here and the columns by unicode_lower in SQL, so both sides compare
    // alike. instr knows no wildcards, so a typed "%" is matched as itself. A card without a title
    // can still match by its address.
    const std::string needle = core::text::to_lower(trimmed);
    for (int i = 0; i < 3; ++i) params.push_back(SqlValue::of_text(needle));
  }
  CardPage page;
  page.offset = query.offset;
  // Runs before limit and offset are added to the values, because this statement has no marks for
  // them.
  STORE_TRY(count, Query::prepare(db, "SELECT COUNT(*) FROM cards" + where));
  count.bind_all(params);
  STORE_TRY(total, count.single_int());
  page.total = non_negative(total);

  // A limit of 0 becomes 100, 50 stays 50 and 50000 is cut to 10000.
  const std::uint64_t limit =
      query.limit == 0 ? DEFAULT_CARD_ROWS : std::min(query.limit, MAX_CARD_ROWS);
  params.push_back(SqlValue::of_int(static_cast<std::int64_t>(limit)));
  params.push_back(SqlValue::of_int(cap_i64(query.offset)));
  // Indexed by CardSort and bound to its order. A column name cannot be a bound value, so the
  // ORDER BY text is picked from this fixed list; by kind, ascending puts products first.
  static constexpr const char* kSorts[] = {"CASE kind WHEN 'product' THEN 0 ELSE 1 END",
                                           "url",
                                           "title",
                                           "missing_openai",
                                           "missing_merchant",
                                           "not_found",
                                           "internal_rank",
                                           "priority",
                                           "bot_hits",
                                           "built_at"};
  // The address breaks ties. Without it, rows with equal sort values could change places between
  // two requests and be repeated or skipped while paging.
  STORE_TRY(rows, Query::prepare(db, std::string("SELECT ") + kCardColumns + " FROM cards" + where +
                                         " ORDER BY " + kSorts[static_cast<int>(query.sort)] +
                                         (query.descending ? " DESC" : " ASC") +
                                         ", url LIMIT ? OFFSET ?"));
  rows.bind_all(params);
  for (;;) {
    STORE_TRY(row, rows.step());
    if (!row) break;
    CardRow r = read_card(rows);
    // A row passed over here was still counted in the total, so a page can hold fewer rows than
    // the total suggests.
    STORE_CHECK_ROW_OR_PASS_OVER(rows, crawl, kDamagedCard, RowPage{0, -1});
    page.rows.push_back(std::move(r));
  }
  // Looked up after paging, so the cost follows the size of the page and not the number of
  // matches.
  STORE_TRY(notes, Query::prepare(db, kSelectNotes));
  for (CardRow& r : page.rows) STORE_CHECK(read_notes(crawl, notes, r));
  return page;
}

// Sorted by key; an address without properties gives an empty list, not an error.
StoreResult<std::vector<CardProperty>> card_properties(CrawlAccess& crawl, const std::string& url) {
  STORE_TRY(lease, flushed_read(crawl));
  STORE_TRY(q, Query::prepare(lease.db(), std::string("SELECT ") + kPropColumns +
                                              " FROM card_props WHERE url=?1 ORDER BY key"));
  q.bind_text(1, url);
  std::vector<CardProperty> out;
  for (;;) {
    STORE_TRY(row, q.step());
    if (!row) return out;
    CardProperty p = read_property(q);
    STORE_CHECK_ROW_OR_PASS_OVER(q, crawl, kDamagedCardProperty, RowPage{0, -1});
    out.push_back(std::move(p));
  }
}

// Sorted by address first, so the properties of one card arrive together. A false from the visitor
// ends the walk as a success.
StoreResult<void> all_card_properties(CrawlAccess& crawl,
                                      const std::function<bool(const CardProperty&)>& visitor) {
  STORE_TRY(lease, flushed_read(crawl));
  STORE_TRY(q, Query::prepare(lease.db(), std::string("SELECT ") + kPropColumns +
                                              " FROM card_props ORDER BY url, key"));
  for (;;) {
    STORE_TRY(row, q.step());
    if (!row) return {};
    CardProperty p = read_property(q);
    STORE_CHECK_ROW_OR_PASS_OVER(q, crawl, kDamagedCardProperty, RowPage{0, -1});
    if (!visitor(p)) return {};
  }
}

// Replaces the whole row of the same address and key, created_at included: a caller that wants to
// keep the first creation time has to pass it in again. One failed row undoes the whole batch.
StoreResult<void> upsert_card_properties(CrawlAccess& crawl,
                                         const std::vector<CardProperty>& props) {
  STORE_TRY(lease, crawl.writer(true));
  sqlite3* db = lease.db();
  return in_transaction(db, [&]() -> StoreResult<void> {
    STORE_TRY(insert,
              Query::prepare(db, std::string("INSERT OR REPLACE INTO card_props(") + kPropColumns +
                                     ") VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10)"));
    for (const CardProperty& p : props) {
      // Also stands in for a missing update time: created 5 with no updated_at stores 5 in both,
      // and with neither time both are 0.
      const std::int64_t created = millis_or_zero(p.created_at);
      insert.reset()
          .bind_text(1, p.url)
          .bind_text(2, p.key)
          .bind_text(3, p.value)
          .bind_text(4, p.evidence)
          .bind_text(5, p.property_class == PropertyClass::inference ? "inference" : "fact")
          .bind_text(6, property_status_text(p.status))
          .bind_text(7, property_source_text(p.source))
          .bind_opt_text(8, p.proposed_by)
          .bind_int(9, created)
          .bind_int(10, p.updated_at ? to_millis(*p.updated_at) : created);
      STORE_CHECK(insert.run());
    }
    return {};
  });
}

StoreResult<std::optional<std::string>> card_meta(CrawlAccess& crawl, const std::string& name) {
  STORE_TRY(lease, flushed_read(crawl));
  STORE_TRY(q, Query::prepare(lease.db(), "SELECT value FROM meta WHERE key=?1"));
  q.bind_text(1, "cards." + name);
  STORE_TRY(row, q.step());
  // A name that was not set is a success with an empty optional, so callers can tell it from a
  // failed read.
  if (!row) return std::optional<std::string>();
  auto v = q.opt_text(0);
  STORE_CHECK_ROW(q);
  return v;
}

// Overwrites an earlier value of the name. Names must not start with "notes:", since replace_cards
// deletes that range of keys.
StoreResult<void> set_card_meta(CrawlAccess& crawl, const std::string& name,
                                const std::string& value) {
  STORE_TRY(lease, crawl.writer(false));
  STORE_TRY(q, Query::prepare(lease.db(), "INSERT OR REPLACE INTO meta(key,value) VALUES(?1,?2)"));
  q.bind_text(1, "cards." + name).bind_text(2, value);
  STORE_CHECK(q.run());
  return {};
}

}  // namespace quarnel::store

#include "store/crawl_reader.h"
#include "store/page_card_builder.h"

namespace quarnel::store {

StoreResult<std::vector<Card>> scan_card_candidates(CrawlReader& crawl,
                                                    const PageCardBuilder& builder) {
  std::vector<Card> out;
  std::uint64_t eligible = 0;
  STORE_CHECK(crawl.all_page_records([&](const core::PageRecord& r) {
    // Returning true moves on to the next page, so one that does not qualify is skipped without
    // counting towards the cap.
    if (!r.is_internal || !r.data || r.fetch.status != 200 ||
        r.indexability != core::Indexability::indexable)
      return true;
    // The count is raised before the test: page 20000 still gets its card, and the 20001st
    // eligible page ends the walk, with the cards so far returned as a success.
    if (++eligible > MAX_CARD_CANDIDATES) return false;
    // One property lookup for each eligible page, made while the page walk is still running.
    auto props = crawl.card_properties(r.url);
    out.push_back(builder.build_page_card(r, props ? *props : std::vector<CardProperty>{}));
    return true;
  }));
  return out;
}

}  // namespace quarnel::store
