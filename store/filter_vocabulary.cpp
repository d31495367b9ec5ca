/*
 * Turns tab and filter ids into SQL conditions on `pages` and counts the pages under each filter.
 * One table, built on first use, feeds both jobs: resolve_filter looks ids up in it, while
 * filter_counts_sql and vocabulary_counts walk it in the same order and skip the same aliases,
 * which is how a result column finds its id. The overloads that take a crawl go through
 * flushed_read first, then count on the leased connection.
 */
#include "store/filter_vocabulary.h"

#include <algorithm>

#include "core/export_options/export_ids.h"
#include "core/json/json.h"

namespace quarnel::store {

namespace {

// Position matters, since counts are matched to ids by order: 10 internal and 10 external rows, 12
// for response codes, 2 for security, 2 for indexability, 8 for directives and 1 for sitemaps make
// 45.
std::vector<FilterDef> build_vocabulary() {
  struct Suffix {
    const char* suffix;
    const char* type_condition;
  };
  // Each URL falls in one type bucket: "Other" is the type of its own, not
  // what the buckets before it leave over.
  static constexpr Suffix kSuffixes[] = {
      {".all", nullptr},
      {".html", "resource_type=0"},
      {".javascript", "resource_type=1"},
      {".css", "resource_type=2"},
      {".images", "resource_type=3"},
      {".pdf", "resource_type=4"},
      {".media", "resource_type=5"},
      {".fonts", "resource_type=6"},
      {".other", "resource_type=7"},
      {".unknown", "resource_type=8"},
  };
  std::vector<FilterDef> out;
  for (auto [prefix, value] : {std::pair{"internal", "1"}, std::pair{"external", "0"}}) {
    for (const Suffix& s : kSuffixes) {
      std::string condition = std::string("is_internal=") + value;
      if (s.type_condition) condition += std::string(" AND ") + s.type_condition;
      out.push_back({std::string(prefix) + s.suffix, condition, false});
    }
  }
  out.push_back({"response_codes.all", "1=1", false});
  struct StatusClass {
    const char* short_name;
    const char* long_name;
    const char* condition;
  };
  static constexpr StatusClass kClasses[] = {
      {"2xx", "success_2xx", "status BETWEEN 200 AND 299"},
      {"3xx", "redirection_3xx", "status BETWEEN 300 AND 399"},
      {"4xx", "client_error_4xx", "status BETWEEN 400 AND 499"},
      {"5xx", "server_error_5xx", "status BETWEEN 500 AND 599"},
  };
  for (const StatusClass& c : kClasses) {
    out.push_back({std::string("response_codes.") + c.short_name, c.condition, false});
    // An alias resolves like the row it doubles but gets no count, so "4xx" and "client_error_4xx"
    // list the same pages and only the first is counted.
    out.push_back({std::string("response_codes.") + c.long_name, c.condition, true});
  }
  out.push_back({"response_codes.no_response", "status=0 AND blocked=0", false});
  out.push_back({"response_codes.blocked_by_robots", "blocked=1", false});
  out.push_back({"response_codes.blocked_by_robots_txt", "blocked=1", true});
  out.push_back({"security.https", "is_internal=1 AND is_https=1", false});
  out.push_back({"security.http", "is_internal=1 AND is_https=0", false});
  out.push_back({"indexability.indexable", "is_internal=1 AND indexability=0", false});
  out.push_back({"indexability.non_indexable", "is_internal=1 AND indexability=1", false});
  // Opposite directives test one bit with opposite operators: a page with robots_flags 3 has bits
  // 1 and 2 set, so it falls under noindex and nofollow, not under index or follow.
  auto directives = [](int bit, const char* op) {
    return std::string(DEFAULT_FILTER_CONDITION) + " AND (robots_flags & " + std::to_string(bit) +
           ") " + op + " 0";
  };
  out.push_back({"directives.index", directives(1, "="), false});
  out.push_back({"directives.noindex", directives(1, "!="), false});
  out.push_back({"directives.follow", directives(2, "="), false});
  out.push_back({"directives.nofollow", directives(2, "!="), false});
  out.push_back({"directives.none", directives(4, "!="), false});
  out.push_back({"directives.noarchive", directives(8, "!="), false});
  out.push_back({"directives.nosnippet", directives(16, "!="), false});
  out.push_back({"directives.noimageindex", directives(32, "!="), false});
  out.push_back({"sitemaps.in_sitemap", "in_sitemap=1", false});
  return out;
}

}  // namespace

const std::vector<FilterDef>& filter_where_clauses() {
  static const std::vector<FilterDef> vocabulary = build_vocabulary();
  return vocabulary;
}

const std::vector<std::string_view>& tab_ids() {
  static const std::vector<std::string_view> ids(core::json::JsonEnum<core::Tab>::names.begin(),
                                                 core::json::JsonEnum<core::Tab>::names.end());
  return ids;
}

bool is_tab_id(std::string_view text) {
  const auto& ids = tab_ids();
  return std::find(ids.begin(), ids.end(), text) != ids.end();
}

// The tab text is only compared, never put into the SQL; a tab without a line of its own, such as
// "h1", gets the internal HTML pages.
std::string_view tab_condition(std::string_view tab) {
  if (tab == "internal" || tab == "security" || tab == "url") return "is_internal=1";
  if (tab == "external") return "is_internal=0";
  if (tab == "response_codes") return "1=1";
  if (tab == "images") return "is_internal=1 AND resource_type=3";
  if (tab == "sitemaps") return "in_sitemap=1";
  if (tab == "logs") return "url IN (SELECT url FROM bot_hits)";
  return DEFAULT_FILTER_CONDITION;
}

ResolvedFilter resolve_filter(const std::optional<std::string>& tab,
                              const std::optional<std::string>& filter,
                              const std::vector<std::string>& exclude_urls) {
  ResolvedFilter out;
  // A filter that is not empty decides alone and the tab is ignored; an empty one counts as
  // absent, so the tab applies.
  if (filter && !filter->empty()) {
    const std::string& id = *filter;
    for (const FilterDef& def : filter_where_clauses()) {
      if (def.id == id) {
        // The parentheses keep each condition whole once the caller joins several with " AND ".
        out.conditions.push_back("(" + def.condition + ")");
        return out;
      }
    }
    constexpr std::string_view kAll = ".all";
    if (id.size() >= kAll.size() && id.ends_with(kAll)) {
      std::string_view tab_part(id.data(), id.size() - kAll.size());
      // This check has to come before tab_condition, which answers unknown text with the default
      // condition: "foo.all" would list internal HTML pages instead of being looked up as a
      // finding id.
      if (is_tab_id(tab_part)) {
        out.conditions.push_back("(" + std::string(tab_condition(tab_part)) + ")");
        return out;
      }
    }
    out.conditions.push_back("id IN (SELECT url_id FROM issues WHERE issue_id=?)");
    out.values.push_back(id);
    // The URLs travel as one JSON array under a single placeholder, however many there are. It is
    // pushed after the finding id because values are bound in placeholder order.
    if (!exclude_urls.empty()) {
      out.conditions.push_back(
          "id NOT IN (SELECT id FROM urls WHERE url IN (SELECT value FROM json_each(?)))");
      out.values.push_back(core::json::write_json(exclude_urls));
    }
    return out;
  }
  if (tab) out.conditions.push_back("(" + std::string(tab_condition(*tab)) + ")");
  return out;
}

const std::string& filter_counts_sql() {
  static const std::string sql = [] {
    // Pages that agree in these columns collapse into one row with their number c, and the sums
    // run over those rows: three like pages add 3 to each sum whose condition they meet. A
    // vocabulary condition may therefore use only columns listed here; one on another column would
    // make the whole statement fail until the column is added.
    constexpr const char* kGroup =
        "is_internal,resource_type,status,indexability,robots_flags,blocked,is_https,in_sitemap";
    std::string terms;
    for (const FilterDef& def : filter_where_clauses()) {
      if (def.alias) continue;
      if (!terms.empty()) terms += ",";
      terms += "SUM(CASE WHEN (" + def.condition + ") THEN c ELSE 0 END)";
    }
    return "SELECT " + terms + " FROM (SELECT " + kGroup + ", COUNT(*) AS c FROM pages GROUP BY " +
           kGroup + ")";
  }();
  return sql;
}

StoreResult<std::vector<FilterCount>> vocabulary_counts(sqlite3* db) {
  auto q = Query::prepare(db, filter_counts_sql());
  if (!q) return core::fail(std::move(q).error());
  auto row = q->step();
  if (!row) return core::fail(std::move(row).error());
  // An aggregate without GROUP BY in the outer query returns one row even for an empty table, so a
  // missing row is an error and not an empty crawl.
  if (!*row) return core::fail(storage_error("filter counts returned no row"));
  std::vector<FilterCount> out;
  int column = 0;
  for (const FilterDef& def : filter_where_clauses()) {
    if (def.alias) continue;
    // SUM over no rows is NULL, which an empty crawl gives in every column; it reads as 0. The
    // column advances only past the alias check, as the statement holds no column for an alias.
    std::int64_t n = q->opt_integer(column++).value_or(0);
    out.push_back({def.id, non_negative(n)});
  }
  if (auto e = q->take_error()) return core::fail(std::move(*e));
  return out;
}

}  // namespace quarnel::store

#include "store/crawl_access.h"
#include "store/findings.h"

namespace quarnel::store {

StoreResult<std::vector<FilterCount>> vocabulary_counts(CrawlAccess& crawl) {
  STORE_TRY(lease, flushed_read(crawl));
  return vocabulary_counts(lease.db());
}

StoreResult<FilterCountsSnapshot> filter_counts_snapshot(CrawlAccess& crawl) {
  STORE_TRY(lease, flushed_read(crawl));
  FilterCountsSnapshot snapshot;
  STORE_CHECK(in_transaction(lease.db(), [&]() -> StoreResult<void> {
    // Takes the overload on the connection: the one on the crawl would go through flushed_read
    // again inside the open transaction. The snapshot is filled only after both reads have
    // succeeded.
    STORE_TRY(vocabulary, vocabulary_counts(lease.db()));
    STORE_TRY(findings, finding_counts(crawl, lease.db()));
    snapshot.vocabulary = std::move(vocabulary);
    snapshot.findings = std::move(findings);
    return {};
  }));
  return snapshot;
}

StoreResult<std::vector<FilterCount>> filter_counts(CrawlAccess& crawl) {
  STORE_TRY(snapshot, filter_counts_snapshot(crawl));
  std::vector<FilterCount> out = std::move(snapshot.vocabulary);
  // Findings follow the 40 vocabulary rows, so two finding ids give 42 entries. Their ids are
  // moved out of the snapshot, which is not used again.
  for (auto& [id, n] : snapshot.findings) out.push_back({std::move(id), non_negative(n)});
  return out;
}

}  // namespace quarnel::store
