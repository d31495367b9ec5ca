// The readings of imported data and of the log import through the service.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "service/imports/import_fixture.h"
#include "store/findings.h"

namespace quarnel::service {
namespace {

using testing::ShopCrawl;
namespace fs = std::filesystem;

// Two sources over one shop crawl. gsc names column 1, Clicks, as its priority; GA names none,
// which leaves gsc's in place. Of the 10 rows read from gsc, 8 are kept, so with GA's 2 the tests
// see 10 rows in all.
struct Imported : ShopCrawl {
  Imported() {
    // The checks are EXPECT because googletest's fatal ASSERT macros cannot be used in a
    // constructor; a failed import is reported, but the test body still runs.
    EXPECT_TRUE(run(service.import_data(id(), copy_fixture("gsc.csv"), "gsc", {}, 1)));
    const fs::path ga = dir.write("ga.csv", "URL,Sessions,Channel\nhttps://shop.test/b,5,organic\nhttps://shop.test/z,9,mail\n");
    EXPECT_TRUE(run(service.import_data(id(), ga, "GA", {}, {})));
  }
  // Shortens each row to its source and last URL segment, such as "GA b", in the page's order.
  // After a failed reading it returns an empty list instead of dereferencing an error.
  std::vector<std::string> rows(ImportedRowsQuery q) {
    auto page = run(service.imported_rows(id(), q));
    EXPECT_TRUE(page) << page.error().message;
    std::vector<std::string> out;
    if (page) {
      for (const auto& r : page->rows) out.push_back(r.source + " " + r.url.substr(r.url.rfind('/') + 1));
    }
    return out;
  }
};

// Empty answers and errors are kept apart: a crawl without imports succeeds with nothing in it,
// even for the columns of an unknown source, while an unknown crawl id is NotFound.
TEST(ImportQueries, ACrawlWithoutImportsHasEmptyAnswers) {
  ShopCrawl shop;
  auto sources = shop.run(shop.service.list_import_sources(shop.id()));
  ASSERT_TRUE(sources);
  EXPECT_TRUE(sources->empty());
  auto counts = shop.run(shop.service.import_counts(shop.id()));
  ASSERT_TRUE(counts);
  EXPECT_EQ(*counts, ImportCounts{});
  auto page = shop.run(shop.service.imported_rows(shop.id(), {}));
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->rows.empty());
  EXPECT_EQ(page->total, 0u);
  auto priority = shop.run(shop.service.import_priority(shop.id()));
  ASSERT_TRUE(priority);
  EXPECT_FALSE(*priority);
  auto columns = shop.run(shop.service.import_columns(shop.id(), "gsc"));
  ASSERT_TRUE(columns);
  EXPECT_TRUE(columns->empty());
  auto missing = shop.run(shop.service.list_import_sources("nope"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, ServiceErrorKind::NotFound);
}

TEST(ImportQueries, SourcesCountsAndColumns) {
  Imported shop;
  auto sources = shop.run(shop.service.list_import_sources(shop.id()));
  ASSERT_TRUE(sources);
  ASSERT_EQ(sources->size(), 2u);
  EXPECT_EQ((*sources)[0].name, "GA");  // byte order: capitals first
  EXPECT_EQ((*sources)[1].rows_read, 10u);
  // Import times are kept to the millisecond, so the expected time is cut to the same precision
  // before comparing.
  EXPECT_EQ((*sources)[1].imported_at, std::chrono::floor<std::chrono::milliseconds>(testing::fixed_time()));
  auto counts = shop.run(shop.service.import_counts(shop.id()));
  ASSERT_TRUE(counts);
  // /b under both sources counts twice.
  EXPECT_EQ(*counts, (ImportCounts{2, 10, 5, 5}));
  auto columns = shop.run(shop.service.import_columns(shop.id(), "GA"));
  ASSERT_TRUE(columns);
  // Sessions is numeric with 2 of 2 cells; URL and Channel have 0 of 2.
  EXPECT_EQ(*columns, (std::vector<ImportColumn>{{"URL", false}, {"Sessions", true}, {"Channel", false}}));
}

TEST(ImportQueries, RowsAreFilteredSortedAndPaged) {
  Imported shop;
  ImportedRowsQuery q;
  q.limit = 3;
  EXPECT_EQ(shop.rows(q), (std::vector<std::string>{"gsc x", "gsc a", "GA b"}));
  q.descending = true;  // ignored without a sort
  EXPECT_EQ(shop.rows(q), (std::vector<std::string>{"gsc x", "gsc a", "GA b"}));
  q = {};
  q.source = "GA";
  // Spaces around this sort word and its case make no difference; the source name further down
  // gets no such leniency.
  q.sort = " url ";
  q.descending = true;
  EXPECT_EQ(shop.rows(q), (std::vector<std::string>{"GA z", "GA b"}));
  q = {};
  q.filter = ImportedRowFilter::matched;
  // Numeric: by number. Each row sorts by its own source's column of that
  // name (not by whatever another column holds at its position): GA has no
  // Clicks, so its row has no value and comes first.
  q.sort = "Clicks";
  EXPECT_EQ(shop.rows(q), (std::vector<std::string>{"GA b", "gsc d", "gsc c", "gsc b", "gsc a"}));
  q = {};
  q.limit = 0;  // at least one row
  EXPECT_EQ(shop.rows(q).size(), 1u);
  // The total counts the rows the query selects before paging, so it stays 10 on a page past the
  // end.
  q.offset = 100;
  auto past = shop.run(shop.service.imported_rows(shop.id(), q));
  ASSERT_TRUE(past);
  EXPECT_TRUE(past->rows.empty());
  EXPECT_EQ(past->total, 10u);
  q = {};
  q.source = "gsc ";  // names are exact
  auto none = shop.run(shop.service.imported_rows(shop.id(), q));
  ASSERT_TRUE(none);
  EXPECT_EQ(none->total, 0u);
  for (const char* word : {"URL", "Status"}) {
    q = {};
    q.sort = word;
    auto refused = shop.run(shop.service.imported_rows(shop.id(), q));
    if (std::string(word) == "URL") {
      ASSERT_TRUE(refused);  // a column of that exact name exists
      continue;
    }
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), ServiceError::storage("storage: cannot sort by 'Status': not an imported column"));
  }
}

// Each refused case fails at a different check: Query is text, Sessions belongs to GA only, and
// "ga" differs from "GA" by case. After that the priority moves to GA and the sources are deleted
// one by one, so each step depends on the ones before it.
TEST(ImportQueries, PriorityColumnChecksAndDeletion) {
  Imported shop;
  struct Case {
    std::string source, column;
    ServiceError error;
  };
  const std::vector<Case> refused = {
      {"gsc", "Query", ServiceError::invalid_input("the column 'Query' is not numeric: at least 95% of its non-empty "
                                                   "cells must be a number; choose a numeric column as the priority "
                                                   "column")},
      {"gsc", "Sessions", ServiceError::invalid_input("the source 'gsc' has no column 'Sessions': choose one of its "
                                                      "imported columns")},
      {"ga", "Sessions", ServiceError::not_found("no imported source is named 'ga'")},
  };
  for (const Case& c : refused) {
    auto set = shop.run(shop.service.set_import_priority(shop.id(), std::pair{c.source, c.column}));
    ASSERT_FALSE(set);
    EXPECT_EQ(set.error(), c.error);
  }
  // Reads the priority afresh at each call. A failed reading also gives nullopt, and only the
  // EXPECT_TRUE tells it from a priority that is not set.
  auto priority = [&] {
    auto p = shop.run(shop.service.import_priority(shop.id()));
    EXPECT_TRUE(p);
    return p ? *p : std::nullopt;
  };
  EXPECT_EQ(priority(), (core::ImportRef{"gsc", "Clicks"}));  // the failed calls changed nothing
  ASSERT_TRUE(shop.run(shop.service.set_import_priority(shop.id(), std::pair<std::string, std::string>{"GA", "Sessions"})));
  EXPECT_EQ(priority(), (core::ImportRef{"GA", "Sessions"}));
  ASSERT_TRUE(shop.run(shop.service.delete_import_source(shop.id(), "gsc")));
  EXPECT_EQ(priority(), (core::ImportRef{"GA", "Sessions"}));  // another source's
  ASSERT_TRUE(shop.run(shop.service.delete_import_source(shop.id(), "GA")));
  // GA held the priority, so deleting it cleared the priority too.
  EXPECT_EQ(priority(), std::nullopt);
  auto twice = shop.run(shop.service.delete_import_source(shop.id(), "GA"));
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error(), ServiceError::not_found("no imported source is named 'GA'"));
  // No source is left, yet clearing the priority succeeds.
  ASSERT_TRUE(shop.run(shop.service.set_import_priority(shop.id(), std::nullopt)));
}

TEST(ImportQueries, ImportedValuesOfUrlsLeaveOutUrlsWithoutValues) {
  Imported shop;
  // Only /b has imported values. /zz has none, and /B and /b/ are other URLs than /b: case and a
  // trailing slash count.
  auto values = shop.run(shop.service.imported_values_of_urls(
      shop.id(), {"https://shop.test/zz", "https://shop.test/b", "https://shop.test/B", "https://shop.test/b/"}));
  ASSERT_TRUE(values) << values.error().message;
  ASSERT_EQ(values->size(), 1u);
  EXPECT_EQ((*values)[0].first, "https://shop.test/b");
  std::vector<std::string> got;
  for (const auto& v : (*values)[0].second) got.push_back(v.source + "/" + v.column + "=" + v.text);
  // Sources come in byte order, GA before gsc, and the columns of each in file order. The text
  // stays as imported: the percent sign is kept, and the comma in the query does not split the
  // cell.
  EXPECT_EQ(got, (std::vector<std::string>{"GA/URL=https://shop.test/b", "GA/Sessions=5", "GA/Channel=organic",
                                           "gsc/URL=https://shop.test/b", "gsc/Clicks=7", "gsc/CTR=3.5%",
                                           "gsc/Query=blue, wide"}));
  auto empty = shop.run(shop.service.imported_values_of_urls(shop.id(), {}));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

// The Bot hits readings over the combined fixture log.
struct Logged : ShopCrawl {
  // The robots rules go in before the log is imported, so that /private/x is already disallowed
  // for GPTBot when its hit is judged.
  Logged() {
    core::SiteFacts facts;
    facts.origin = "https://shop.test";
    facts.robots_txt = "User-agent: GPTBot\nDisallow: /private/\n";
    EXPECT_TRUE(crawl->io->set_site_facts(facts));
    EXPECT_TRUE(run(service.import_logs(id(), {copy_fixture("combined.log")}, LogFormat::automatic, std::nullopt,
                                        nullptr, nullptr)));
  }
  // Cuts the origin off, leaving paths such as "/a". A URL shorter than that prefix would make
  // substr throw.
  std::vector<std::string> urls(BotHitsQuery q) {
    auto page = run(service.bot_hit_rows(id(), q));
    EXPECT_TRUE(page) << page.error().message;
    std::vector<std::string> out;
    if (page) {
      for (const auto& r : page->rows) out.push_back(r.url.substr(std::string("https://shop.test").size()));
    }
    return out;
  }
};

TEST(LogImportQueries, FiltersCountsAndTotals) {
  Logged shop;
  auto counts = shop.run(shop.service.bot_hit_counts(shop.id()));
  ASSERT_TRUE(counts);
  // /a, /b hit; /private/x hit, not crawled and blocked; /c, /d never hit.
  EXPECT_EQ(*counts, (BotHitCounts{3, 2, 1, 1, 2, 1, 1, 0, 1}));
  using F = BotHitFilter;
  // Each query gives filter, bot, sort, descending, offset and limit in that order; what is left
  // out keeps its default. Sorted by hits, /b and /private/x have 1 each and /a has 2, with the
  // tie in URL order. Offset 1 with limit 1 picks the second row, and an unknown bot gives no
  // rows, not an error.
  const std::vector<std::pair<BotHitsQuery, std::vector<std::string>>> cases = {
      {{F::all}, {"/a", "/b", "/private/x"}},
      {{F::search}, {"/a"}},
      {{F::ai}, {"/b", "/private/x"}},
      {{F::never_hit}, {"/c", "/d"}},
      {{F::never_hit, "gptbot"}, {"/a", "/c", "/d"}},  // Googlebot's hits do not count for GPTBot
      {{F::hit_despite_robots}, {"/private/x"}},
      {{F::all, std::nullopt, "hits", false}, {"/b", "/private/x", "/a"}},
      {{F::all, std::nullopt, " url ", true}, {"/private/x", "/b", "/a"}},
      {{F::all, "nobot"}, {}},
      {{F::all, std::nullopt, std::nullopt, false, 1, 1}, {"/b"}},
  };
  for (const auto& [q, expected] : cases) EXPECT_EQ(shop.urls(q), expected) << int(q.filter);
  auto page = shop.run(shop.service.bot_hit_rows(shop.id(), {F::all}));
  ASSERT_TRUE(page);
  // Without a sort, rows come by URL, so row 0 is /a and row 2 is /private/x. The two hits of /a
  // are one by Googlebot and one by Bingbot.
  const BotHitRow& a = page->rows[0];
  EXPECT_EQ(a.hits, 2u);
  EXPECT_EQ(a.googlebot, 1u);
  EXPECT_EQ(a.other_search, 1u);  // Bingbot
  EXPECT_EQ(a.errors, 1u);
  EXPECT_TRUE(a.matched);
  EXPECT_TRUE(page->rows[2].robots_blocked);
  BotHitsQuery big{F::all};
  big.limit = 250000;
  auto capped = shop.run(shop.service.bot_hit_rows(shop.id(), big));
  ASSERT_TRUE(capped);
  // The page reports the limit in force, not the one asked for.
  EXPECT_EQ(capped->limit, 100000u);
  BotHitsQuery bad{F::all};
  bad.sort = "bytes";
  auto refused = shop.run(shop.service.bot_hit_rows(shop.id(), bad));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), ServiceError::storage("storage: cannot sort by 'bytes': not a bot hits column"));

  auto bots = shop.run(shop.service.list_bots(shop.id()));
  ASSERT_TRUE(bots);
  std::vector<std::string> ids;
  for (const BotTotal& b : *bots) ids.push_back(b.bot_id + ":" + std::to_string(b.hits));
  // Most hits come first, ties by bot id. The sum is 4: two for /a, one each for /b and
  // /private/x.
  EXPECT_EQ(ids, (std::vector<std::string>{"gptbot:2", "bingbot:1", "googlebot:1"}));
}

TEST(LogImportQueries, ClearingRemovesTheImportAndItsFindings) {
  Logged shop;
  ASSERT_TRUE(shop.run(shop.service.clear_log_import(shop.id())));
  auto summary = shop.run(shop.service.log_import_summary(shop.id()));
  ASSERT_TRUE(summary);
  EXPECT_FALSE(*summary);
  auto counts = shop.run(shop.service.bot_hit_counts(shop.id()));
  ASSERT_TRUE(counts);
  EXPECT_EQ(*counts, BotHitCounts{});
  // With no log import, never_hit lists nothing, although the crawl still has pages that no bot
  // has hit.
  EXPECT_TRUE(shop.urls({BotHitFilter::never_hit}).empty());
  auto bots = shop.run(shop.service.list_bots(shop.id()));
  ASSERT_TRUE(bots);
  EXPECT_TRUE(bots->empty());
  // The findings are read straight from the store; one left with this prefix would mean that the
  // recomputation after clearing did not run or still saw hits.
  auto findings = store::finding_counts(shop.crawl->io->access());
  ASSERT_TRUE(findings);
  for (const auto& [id, n] : *findings) EXPECT_FALSE(id.starts_with("logs.")) << id;
  // Clearing a crawl without an import is no error.
  ASSERT_TRUE(shop.run(shop.service.clear_log_import(shop.id())));
}

}  // namespace
}  // namespace quarnel::service
