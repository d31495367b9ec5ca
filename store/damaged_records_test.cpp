// Stored values that do not read, in each packed and typed store of a crawl
// file: every walk over the store passes over the damaged value, gives the
// others in their order, and the file names the damaged value once.
#include "store/damaged_records.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "store/aggregates.h"
#include "store/bot_hits.h"
#include "store/card_scenarios.h"
#include "store/cards.h"
#include "store/codec.h"
#include "store/crawl_file.h"
#include "store/crawl_file_access.h"
#include "store/crawl_file_io.h"
#include "store/findings.h"
#include "store/imported_data.h"
#include "store/link_opportunities.h"
#include "store/links_read.h"
#include "store/records_with_links.h"
#include "store/test_support.h"
#include "store/url_grid.h"

namespace quarnel::store {
namespace {

using Seen = std::vector<std::string>;

std::string url(int i) {
  return "https://s.test/p" + std::to_string(i);
}

constexpr int kPages = 6;
constexpr int kDamaged = 2;  // the page whose value is damaged, in the middle

// Gives p0, p1, p3, p4, p5. A walk that stopped at the damaged row would end after p1, so
// comparing with this list shows that it went on.
Seen all_but_damaged() {
  Seen out;
  for (int i = 0; i < kPages; ++i) {
    if (i != kDamaged) out.push_back(url(i));
  }
  return out;
}

// Pages p0..p5, each with a link to the next, a finding, a bot hit, an
// imported value, a link opportunity, a card and a card property; and one
// card scenario per page.
std::shared_ptr<CrawlFile> crawl_of_every_store(const std::filesystem::path& path) {
  auto created = CrawlFile::create(path, core::CrawlConfig{});
  EXPECT_TRUE(created);
  // The ASSERT macros return without a value and cannot be used in a function with a result.
  // Failure is answered with null instead, and the calling test asserts on that.
  if (!created) return nullptr;
  std::shared_ptr<CrawlFile> file = *created;
  CrawlFileIo io(file);
  std::vector<Finding> findings;
  for (int i = 0; i < kPages; ++i) {
    core::PageRecord r;
    r.url = url(i);
    r.fetch.status = 200;
    r.is_internal = true;
    r.resource_type = core::ResourceType::html;
    r.data = core::PageData{};
    r.data->titles = {"Page " + std::to_string(i)};
    EXPECT_TRUE(io.write_page(r));
    core::Link l;
    l.from = url(i);
    // The links form a ring, p5 pointing back to p0, so each page has exactly one outgoing link.
    // The case that reads links beside the records relies on that.
    l.to = url((i + 1) % kPages);
    l.anchor = "next";
    EXPECT_TRUE(io.write_links({l}));
    findings.push_back(Finding{"x.one", url(i), "detail " + std::to_string(i)});
  }
  EXPECT_TRUE(io.write_findings(findings));
  // The SQL below looks up ids in urls over a second connection, so the pages must have reached
  // the file by then. Otherwise the subselects would give NULL.
  EXPECT_TRUE(file->flush_pending());
  auto db = testing::raw_open(path);
  EXPECT_TRUE(db);
  if (!db) return nullptr;
  // Declares the source and its column 0, which the import_values rows below refer to.
  EXPECT_TRUE(db->exec("INSERT INTO import_sources VALUES('gsc','gsc.csv',0,6,6,0);"
                       "INSERT INTO import_columns VALUES('gsc',0,'clicks',1);"));
  for (int i = 0; i < kPages; ++i) {
    const std::string u = "'" + url(i) + "'";
    const std::string id = "(SELECT id FROM urls WHERE url=" + u + ")";
    const std::string n = std::to_string(i);
    // Bot hits, imported values, cards and their properties are tied to a page by URL text, link
    // opportunities by two URL ids. A scenario has no page column, so its name holds the page's
    // URL and its walk can be compared with the same expected list. The opportunities expected
    // below as p5, p0, p1, p3, p4 stand in the order of their targets p0, p1, p2, p4, p5.
    const std::string sql =
        "INSERT INTO bot_hits VALUES(" + u + ",'googlebot','search',1,0,0,1,0,0,0,10,0);"
        "INSERT INTO import_values VALUES('gsc'," + u + ",0,'" + n + "'," + n + ");"
        "INSERT INTO link_opportunities VALUES(" + id + ",(SELECT id FROM urls WHERE url='" + url((i + 1) % kPages) +
        "'),'kw" + n + "','anchor','context',0);"
        "INSERT INTO cards(url,kind,title) VALUES(" + u + ",'product','Card " + n + "');"
        "INSERT INTO card_props(url,key,value,evidence,class,status,source) VALUES(" + u +
        ",'price','" + n + "','seen','fact','verified','page');"
        "INSERT INTO card_scenarios(id,name,need) VALUES('s" + n + "'," + u + ",'a need');";
    EXPECT_TRUE(db->exec(sql)) << sql;
  }
  return file;
}

// A subselect instead of a number, so the tests do not depend on which ids the file gave the
// pages. It finds nothing once the url cell has become a blob, so it serves only up to the damage
// statement.
std::string id_of(int i) {
  return "(SELECT id FROM urls WHERE url='" + url(i) + "')";
}

// One cell of the damaged page's row changed to a value of another storage
// class, as a hand-edited file holds it.
std::string blob_in(const std::string& table, const std::string& column, const std::string& where) {
  // The cast keeps the bytes and changes only the storage class; SQLite does not turn a blob back
  // into text for a TEXT column. A NULL cell would stay NULL, so the column must hold a value in
  // the chosen row.
  return "UPDATE " + table + " SET " + column + "=CAST(" + column + " AS BLOB) WHERE " + where;
}

using Walk = std::function<StoreResult<Seen>(CrawlFile& file, CrawlAccess& access)>;

// Makes a Walk out of a function that calls a visitor for each row. Row is named by the caller
// because it cannot be deduced from `key` when that is a lambda; Fn is deduced.
template <class Row, class Fn>
Walk visit_walk(Fn fn, std::function<std::string(const Row&)> key) {
  // Both callables are captured by value, since the returned Walk is run long after this call has
  // ended.
  return [fn, key](CrawlFile&, CrawlAccess& access) -> StoreResult<Seen> {
    Seen seen;
    STORE_CHECK(fn(access, [&](const Row& row) {
      seen.push_back(key(row));
      // True asks for the next row, so the walk runs to its end and the list is complete.
      return true;
    }));
    return seen;
  };
}

// Each case damages one cell, or one link, in a fresh file and runs one reader over it. The reader
// must succeed, give the remaining rows in their order and leave one entry in the file's list.
TEST(DamagedStoredValues, EveryWalkOfATypedStorePassesOverACellOfTheWrongType) {
  const std::string damaged_id = id_of(kDamaged);
  // Shared by the list of findings and the counts: the two readers must agree that this finding is
  // left out.
  const std::string finding_of_damaged = blob_in("issues", "issue_id", "url_id=" + damaged_id);
  const Walk all_findings_walk = [](CrawlFile&, CrawlAccess& access) -> StoreResult<Seen> {
    STORE_TRY(rows, all_findings(access));
    Seen seen;
    for (const Finding& f : rows) seen.push_back(f.url);
    return seen;
  };
  const struct {
    const char* name;
    std::string damage;
    Walk walk;
    Seen expected;
    // Empty where the url cell itself is damaged and no readable URL is left, and for folders and
    // scenarios, whose warnings name no page.
    std::string named;  // the URL the warning names; empty: none
  } cases[] = {
      {"findings", finding_of_damaged, all_findings_walk, all_but_damaged(), url(kDamaged)},
      {"finding pages by cursor", blob_in("issues", "detail", "url_id=" + damaged_id),
       [](CrawlFile&, CrawlAccess& access) -> StoreResult<Seen> {
         Seen seen;
         FindingCursor cursor;
         for (;;) {
           STORE_TRY(rows, next_finding_urls(access, "x.one", cursor, 2));
           for (const Finding& f : rows) seen.push_back(f.url);
           // A short page ends the loop, so the reader must fill its pages past a damaged row.
           // With a limit of 2 the pages are p0 p1, then p3 p4, then p5 alone. If the damaged row
           // took up a place, the second page would hold only p3 and the loop would miss p4 and
           // p5.
           if (rows.size() < 2) return seen;
         }
       },
       all_but_damaged(), url(kDamaged)},
      {"finding URLs", blob_in("urls", "url", "id=" + damaged_id),
       [](CrawlFile&, CrawlAccess& access) -> StoreResult<Seen> {
         Seen seen;
         STORE_CHECK(visit_finding_urls(access, "x.one", [&](std::string_view u) { seen.emplace_back(u); }));
         return seen;
       },
       all_but_damaged(), ""},
      {"finding counts", finding_of_damaged,
       [](CrawlFile&, CrawlAccess& access) -> StoreResult<Seen> {
         STORE_TRY(counts, finding_counts(access));
         Seen seen;
         // Joins id and count in one string, so the six findings less the damaged one compare as
         // "x.one 5".
         for (const auto& [id, pages] : counts) seen.push_back(id + " " + std::to_string(pages));
         return seen;
       },
       {"x.one 5"}, url(kDamaged)},
      {"the URL of a page", blob_in("urls", "url", "id=" + damaged_id), all_findings_walk, all_but_damaged(), ""},
      {"links", blob_in("links", "anchor", "from_id=" + damaged_id),
       visit_walk<Link>([](CrawlAccess& a, const auto& v) { return all_links(a, v); },
                        [](const Link& l) { return l.from; }),
       all_but_damaged(), url(kDamaged)},
      {"links beside the records", "UPDATE links SET kind='image' WHERE from_id=" + damaged_id,
       [](CrawlFile& file, CrawlAccess&) -> StoreResult<Seen> {
         Seen seen;
         STORE_CHECK(records_with_links(file, 3, [&](core::PageRecord& r, std::vector<core::Link>& links) {
           // The page whose only link is damaged has an empty list here, so it is missing from the
           // result even if its record is handed over.
           if (!links.empty()) seen.push_back(r.url);
           return true;
         }));
         return seen;
       },
       all_but_damaged(), url(kDamaged)},
      {"page rows", blob_in("pages", "title", "id=" + damaged_id),
       visit_walk<PageRow>([](CrawlAccess& a, const auto& v) { return for_each_page_row(a, v); },
                           [](const PageRow& r) { return r.url; }),
       all_but_damaged(), url(kDamaged)},
      {"a page of the URL grid", "UPDATE pages SET status='ok' WHERE id=" + damaged_id,
       [](CrawlFile&, CrawlAccess& access) -> StoreResult<Seen> {
         UrlQuery query;
         // Well above the six pages, so that one page of the grid holds them all and a missing row
         // can only come from the damage.
         query.limit = 100;
         STORE_TRY(result, query_urls(access, query));
         Seen seen;
         for (const PageRow& r : result.rows) seen.push_back(r.url);
         return seen;
       },
       all_but_damaged(), url(kDamaged)},
      {"folders", blob_in("pages", "url", "id=" + damaged_id),
       [](CrawlFile&, CrawlAccess& access) -> StoreResult<Seen> {
         STORE_TRY(folders, directory_counts(access));
         Seen seen;
         // All pages lie in one folder, so the damage shows only in its count, 5 instead of 6.
         for (const DirectoryCount& d : folders) seen.push_back(d.prefix + " " + std::to_string(d.pages));
         return seen;
       },
       {"https://s.test/ 5"}, ""},
      {"bot hits", blob_in("bot_hits", "bot_id", "url='" + url(kDamaged) + "'"),
       visit_walk<BotHit>([](CrawlAccess& a, const auto& v) { return all_bot_hits(a, v); },
                          [](const BotHit& h) { return h.url; }),
       all_but_damaged(), url(kDamaged)},
      {"bot hits of an unknown family", "UPDATE bot_hits SET family='robot' WHERE url='" + url(kDamaged) + "'",
       visit_walk<BotHit>([](CrawlAccess& a, const auto& v) { return all_bot_hits(a, v); },
                          [](const BotHit& h) { return h.url; }),
       all_but_damaged(), url(kDamaged)},
      {"imported values", blob_in("import_values", "text", "url='" + url(kDamaged) + "'"),
       visit_walk<ImportValue>([](CrawlAccess& a, const auto& v) { return all_import_values(a, v); },
                               [](const ImportValue& v) { return v.url; }),
       all_but_damaged(), url(kDamaged)},
      {"link opportunities", blob_in("link_opportunities", "keyword", "source_id=" + damaged_id),
       visit_walk<LinkOpportunity>([](CrawlAccess& a, const auto& v) { return all_link_opportunities(a, v); },
                                   [](const LinkOpportunity& o) { return o.source; }),
       {url(5), url(0), url(1), url(3), url(4)}, url(kDamaged)},
      {"cards", blob_in("cards", "kind", "url='" + url(kDamaged) + "'"),
       visit_walk<CardRow>([](CrawlAccess& a, const auto& v) { return cards(a, v); },
                           [](const CardRow& c) { return c.url; }),
       all_but_damaged(), url(kDamaged)},
      {"card properties", blob_in("card_props", "value", "url='" + url(kDamaged) + "'"),
       visit_walk<CardProperty>([](CrawlAccess& a, const auto& v) { return all_card_properties(a, v); },
                                [](const CardProperty& p) { return p.url; }),
       all_but_damaged(), url(kDamaged)},
      {"card scenarios", blob_in("card_scenarios", "need", "id='s" + std::to_string(kDamaged) + "'"),
       [](CrawlFile&, CrawlAccess& access) -> StoreResult<Seen> {
         STORE_TRY(rows, scenarios(access));
         Seen seen;
         // The name is the URL put there by crawl_of_every_store, which makes the list comparable
         // with the other stores.
         for (const Scenario& s : rows) seen.push_back(s.name);
         return seen;
       },
       all_but_damaged(), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new directory for each case keeps the damage of one case, and the file's list of known
    // values, out of the next.
    testing::TempDir dir;
    auto file = crawl_of_every_store(dir / "c.quarnel");
    ASSERT_TRUE(file);
    {
      // The scope closes this connection before the walks begin.
      auto db = testing::raw_open(file->path());
      ASSERT_TRUE(db && db->exec(c.damage)) << c.damage;
    }
    CrawlFileAccess access(file);
    // Walked twice: named once however often it is met. A case that fails
    // does not stop the table.
    for (int walk = 0; walk < 2; ++walk) {
      auto seen = c.walk(*file, access);
      // The text after << is evaluated only when the expectation fails, so error() is not called
      // on a good result.
      EXPECT_TRUE(seen) << seen.error().to_string();
      if (seen) {
        // The second walk must give the same list: a value the file already knows is still left
        // out, though it is not named again.
        EXPECT_EQ(*seen, c.expected);
      }
    }
    const auto damaged = file->damaged_records();
    EXPECT_EQ(damaged.size(), 1u);
    // Skips the checks that index the list, which may be empty here, and goes on with the next
    // case.
    if (damaged.size() != 1u) continue;
    EXPECT_EQ(damaged[0].url, c.named);
    // None of these values is rebuilt from other data, so each is missing from the output and the
    // flag must be true.
    EXPECT_TRUE(damaged[0].left_out);
    EXPECT_FALSE(damaged[0].error.empty());
  }
}

// The HTML a page keeps beside its record, damaged in each way a blob can
// be: its read answers none and names the page once, and the walk over the
// records with their HTML hands the others over as they are.
TEST(DamagedStoredValues, StoredHtmlThatDoesNotReadIsNoneAndNamed) {
  // One byte more than the cap allows. The stream itself is whole, so the size alone makes it
  // unreadable.
  const auto bomb = *encode_blob(std::vector<std::uint8_t>(kMaxInflatedBytes + 1, ' '));
  // 0xFF occurs nowhere in UTF-8. The blob inflates without error, and the failure comes from the
  // text check that follows.
  const auto not_utf8 = *encode_blob(std::vector<std::uint8_t>{'<', 0xFF, '>'});
  const struct {
    const char* name;
    // Each statement ends before its WHERE clause, which the loop adds. The first one replaces
    // bytes 5 to 12 and keeps the length, so the stream is corrupt rather than incomplete; it
    // casts the result because || yields text in SQLite.
    std::string damage;  // of the damaged page's row; ?1 is `value`
    std::vector<std::uint8_t> value;
    // The exact reason, as it appears in brackets in the warning.
    std::string error;
  } cases[] = {
      {"bytes flipped", "UPDATE page_html SET body=CAST(substr(body,1,4)||x'deadbeefdeadbeef'||substr(body,13) AS BLOB)", {},
       "corrupt deflate stream"},
      {"cut", "UPDATE page_html SET body=substr(body,1,length(body)/2)", {}, "incomplete deflate stream"},
      {"empty", "UPDATE page_html SET body=x''", {}, "unknown blob codec"},
      {"inflating past the cap", "UPDATE page_html SET body=?1", bomb, std::string(kOversizedBlob)},
      {"stored as text", "UPDATE page_html SET rendered='<html>'", {}, "unknown blob codec"},
      {"rendered not UTF-8", "UPDATE page_html SET rendered=?1", not_utf8, "rendered HTML is not valid UTF-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    core::CrawlConfig config;
    // Needed so that the pages have page_html rows for the statements to change.
    config.store_html = true;
    auto created = CrawlFile::create(dir / "c.quarnel", config);
    ASSERT_TRUE(created);
    std::shared_ptr<CrawlFile> file = *created;
    for (int i = 0; i < kPages; ++i) {
      core::PageRecord r;
      r.url = url(i);
      const std::string html = "<html><title>Page " + std::to_string(i) + "</title>" + std::string(400, 'x');
      r.fetch.body.assign(html.begin(), html.end());
      // Both forms are set because some cases damage the body column and others the rendered one.
      r.fetch.rendered_html = html;
      ASSERT_TRUE(file->write_page(r));
    }
    ASSERT_TRUE(file->flush_pending());
    {
      auto db = testing::raw_open(file->path());
      ASSERT_TRUE(db);
      // Limits the change to the row of p2. An UPDATE that matches no row also succeeds, so a
      // wrong id would show only in the checks further down.
      auto edit = db->prepare(c.damage + " WHERE id=" + id_of(kDamaged));
      ASSERT_TRUE(edit) << c.damage;
      // Only the statements with ?1 carry a value; binding to a statement without a parameter is
      // an error in SQLite.
      if (!c.value.empty()) {
        ASSERT_TRUE((*edit)->bind_blob(1, c.value));
      }
      ASSERT_TRUE((*edit)->run());
    }
    for (int walk = 0; walk < 2; ++walk) {
      Seen with_html;
      ASSERT_TRUE(file->all_page_blobs_with_html([&](StoredPage page, std::optional<EncodedHtml> html) {
        // The damage is confined to page_html, so the page's record still decodes and supplies the
        // URL. For p2 the HTML gives none and the record is not looked at.
        if (html && decode_html_or_skip(page, *html)) with_html.push_back(decode_or_skip(page)->url);
        return true;
      }));
      EXPECT_EQ(with_html, all_but_damaged());
      for (int i = 0; i < kPages; ++i) {
        auto html = file->page_html(url(i));
        // Damaged HTML is not a failed read: the call succeeds for p2 as well and holds an empty
        // optional.
        EXPECT_TRUE(html) << html.error().to_string();
        EXPECT_EQ(html && html->has_value(), i != kDamaged) << i;
      }
    }
    const auto damaged = file->damaged_records();
    // The value was met four times, by the walk and by page_html in each of two rounds, and still
    // has one entry.
    EXPECT_EQ(damaged.size(), 1u);
    if (damaged.size() != 1u) continue;
    EXPECT_EQ(damaged_record_warning(damaged[0]),
              "the stored HTML of " + url(kDamaged) + " does not read (" + c.error + "); it is left out");
  }
}

}  // namespace
}  // namespace quarnel::store
