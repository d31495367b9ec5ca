// The URL query's finding exclusions and the blocking bodies of the MCP tools.
#include "service/imports/tool_bodies.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "service/imports/import_fixture.h"
#include "store/cards.h"
#include "store/crawl_file.h"
#include "store/crawl_file_io.h"
#include "store/findings.h"

namespace quarnel::service {
namespace {

namespace fs = std::filesystem;
using quarnel::testing::TempDir;

constexpr const char* kFinding = "page_titles.missing";

// A crawl of https://shop.test/ with pages /b, /tag/x and /tag/y, and a
// service whose settings exclude every URL with a /tag/ segment.
struct TaggedCrawl {
  // Members are destroyed in reverse order, so the crawl handle and the service go before the
  // folder that holds their files. The service also needs dir initialized first for its data path.
  TempDir dir{"quarnel-exclusions"};
  Service service = testing::open_or_die(testing::small_options(dir / "data"));
  std::shared_ptr<OpenCrawl> crawl;

  explicit TaggedCrawl(std::vector<std::string> patterns = {"*/tag/*"}) {
    // Checked with EXPECT because the ASSERT macros return from the function, which a constructor
    // does not allow.
    EXPECT_TRUE(service.modify_settings([&](Settings& s) { s.issue_exclude_patterns = patterns; }));
    core::CrawlConfig config;
    config.start_urls = {"https://shop.test/"};
    std::vector<testing::HandPage> pages;
    for (const char* p : {"/b", "/tag/x", "/tag/y"})
      pages.push_back({std::string("https://shop.test") + p});
    // Three pages but only two findings: /tag/y starts without one, so later tests can move a row
    // to it.
    crawl = testing::register_crawl(
        service, dir / "t.quarnel",
        testing::make_crawl_file(dir / "t.quarnel", config, pages,
                                 {{kFinding, "https://shop.test/tag/x", std::nullopt},
                                  {kFinding, "https://shop.test/b", std::nullopt}}));
  }
  // Runs the page_titles tab through the service, so the settings' patterns apply. A failed query
  // is reported and gives an empty list with total left untouched, which a caller expecting no
  // rows has to bear in mind.
  std::vector<std::string> grid(const std::string& filter, std::uint64_t* total = nullptr) {
    UrlQuery q;
    q.tab = core::Tab::page_titles;
    q.filter = filter;
    auto page = block_on(service, service.query_urls(crawl->id, q));
    EXPECT_TRUE(page) << page.error().message;
    std::vector<std::string> urls;
    if (!page) return urls;
    for (const auto& row : page->rows) urls.push_back(row.url);
    if (total) *total = page->total;
    return urls;
  }
};

TEST(FindingExclusions, PatternsTakeUrlsOutOfAFindingsRowsAndTotal) {
  TaggedCrawl shop;
  std::uint64_t total = 0;
  EXPECT_EQ(shop.grid(kFinding, &total), (std::vector<std::string>{"https://shop.test/b"}));
  EXPECT_EQ(total, 1u);
}

// The cached list of excluded URLs is keyed by more than the finding's row
// count: rows rewritten to other URLs with the same count are read again.
TEST(FindingExclusions, RewrittenRowsOfTheSameCountAreNotAnsweredFromTheCache) {
  TaggedCrawl shop;
  // The first query fills the cache with /tag/x as the excluded URL; without it the test would
  // prove nothing about stale entries.
  ASSERT_EQ(shop.grid(kFinding), (std::vector<std::string>{"https://shop.test/b"}));
  ASSERT_TRUE(store::replace_findings(shop.crawl->io->access(), {"page_titles."},
                                      {{kFinding, "https://shop.test/tag/y", std::nullopt},
                                       {kFinding, "https://shop.test/b", std::nullopt}}));
  // An answer from the old list would exclude only /tag/x and let /tag/y through, giving two URLs
  // instead of one.
  EXPECT_EQ(shop.grid(kFinding), (std::vector<std::string>{"https://shop.test/b"}));
  // A change of the count rebuilds it too.
  ASSERT_TRUE(store::replace_findings(shop.crawl->io->access(), {"page_titles."},
                                      {{kFinding, "https://shop.test/tag/x", std::nullopt}}));
  EXPECT_TRUE(shop.grid(kFinding).empty());
}

// Another program with the file open (the console beside the desktop
// program) rewrites the rows through its own connection.
TEST(FindingExclusions, RowsRewrittenByAnotherConnectionAreReadAgain) {
  TaggedCrawl shop;
  ASSERT_EQ(shop.grid(kFinding), (std::vector<std::string>{"https://shop.test/b"}));
  // A second opening of the same path has its own connection, so the write below does not pass
  // through the service's crawl object.
  auto other = store::CrawlFile::open(shop.dir / "t.quarnel");
  ASSERT_TRUE(other) << other.error().to_string();
  store::CrawlFileIo other_io(*other);
  ASSERT_TRUE(store::replace_findings(other_io.access(), {"page_titles."},
                                      {{kFinding, "https://shop.test/tag/y", std::nullopt},
                                       {kFinding, "https://shop.test/b", std::nullopt}}));
  std::uint64_t total = 0;
  EXPECT_EQ(shop.grid(kFinding, &total), (std::vector<std::string>{"https://shop.test/b"}));
  EXPECT_EQ(total, 1u);
}

TEST(FindingExclusions, TheLogsTabAsAWholeIsRefused) {
  TaggedCrawl shop;
  const std::string message =
      "the logs tab is the Bot hits table of the log import, not a list of crawled pages: read it "
      "with `logs "
      "summary` or export it with `export --tab logs` (MCP: export {tab: \"logs\"})";
  // A missing filter and logs.all both stand for the whole tab and must give the same refusal.
  for (std::optional<std::string> filter :
       {std::optional<std::string>{}, std::optional<std::string>{""},
        std::optional<std::string>{"logs.all"}}) {
    UrlQuery q;
    q.tab = core::Tab::logs;
    q.filter = filter;
    auto page = block_on(shop.service, shop.service.query_urls(shop.crawl->id, q));
    ASSERT_FALSE(page);
    EXPECT_EQ(page.error(), ServiceError::invalid_input(message));
  }
  // A filter naming one finding is answered, even though the fixture wrote no row for it: only the
  // tab as a whole is refused.
  UrlQuery finding;
  finding.tab = core::Tab::logs;
  finding.filter = "logs.bot_error";
  EXPECT_TRUE(block_on(shop.service, shop.service.query_urls(shop.crawl->id, finding)));
}

TEST(FindingUrlsPage, OffsetsAndTotalsLeaveExcludedUrlsOut) {
  TaggedCrawl shop;
  // Two rows share the URL /b and differ in detail, so counting rows and counting URLs give
  // different numbers: 4 rows, 3 URLs, and 1 URL once /tag/ is excluded.
  ASSERT_TRUE(store::replace_findings(shop.crawl->io->access(), {"page_titles."},
                                      {{kFinding, "https://shop.test/b", "one"},
                                       {kFinding, "https://shop.test/b", "two"},
                                       {kFinding, "https://shop.test/tag/x", std::nullopt},
                                       {kFinding, "https://shop.test/tag/y", std::nullopt}}));
  // details stands for the rows expected, in order; applied_limit is the limit after clamping,
  // which the page reports back.
  struct Case {
    std::vector<std::string> patterns;
    std::uint64_t offset, limit;
    std::vector<std::string> details;
    std::uint64_t total, applied_limit;
  };
  // Traced: offset 1 skips the row "one" and returns "two", while both /tag/ rows count for
  // nothing. Limit 0 is raised to 1. Without patterns, offset 2 passes "one" and "two" and returns
  // the two /tag/ rows, and 50000 is cut to 10000.
  const std::vector<Case> cases = {
      {{"*/tag/*"}, 0, 10, {"one", "two"}, 1, 10},  // two rows, one URL
      {{"*/tag/*"}, 1, 10, {"two"}, 1, 10},
      {{"*/tag/*"}, 0, 0, {"one"}, 1, 1},
      {{}, 2, 50000, {"-", "-"}, 3, 10000},  // no pattern: the store pages
  };
  for (const Case& c : cases) {
    // The patterns are passed in directly, so those in the service's settings play no part here.
    auto page = finding_urls_page(*shop.crawl, c.patterns, kFinding, c.offset, c.limit);
    ASSERT_TRUE(page) << page.error().message;
    std::vector<std::string> details;
    for (const auto& row : page->rows) details.push_back(row.detail.value_or("-"));
    EXPECT_EQ(details, c.details) << c.offset;
    EXPECT_EQ(page->total, c.total);
    EXPECT_EQ(page->limit, c.applied_limit);
    EXPECT_EQ(page->issue_id, kFinding);
  }
  // An id without findings is an empty page, not an error.
  auto unknown = finding_urls_page(*shop.crawl, {"*/tag/*"}, "no.such", 0, 10);
  ASSERT_TRUE(unknown);
  EXPECT_TRUE(unknown->rows.empty());
  EXPECT_EQ(unknown->total, 0u);
  // An opening parenthesis makes this a regular expression, and an unclosed group does not
  // compile.
  auto bad = finding_urls_page(*shop.crawl, {"(unclosed"}, kFinding, 0, 10);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, ServiceErrorKind::InvalidInput);
}

// Cards are built by the product-card subsystem; these rules accept a
// proposal unless its quote is not in the page text.
class QuoteRules final : public CardProposalRules {
 public:
  core::Card build_page_card(const core::PageRecord& record,
                             const std::vector<core::CardProperty>& stored) const override {
    core::Card card;
    card.url = record.url;
    card.properties = stored;
    return card;
  }
  // Looks at the quote alone; a wrong value with a quote from the page is accepted, which keeps
  // refusals in these tests predictable.
  std::optional<std::string> check_card_proposal(const core::Card&, std::string_view page_text,
                                                 std::string_view, std::string_view,
                                                 std::string_view quote) const override {
    if (page_text.find(quote) == std::string_view::npos)
      return "the quote does not appear in the page text";
    return std::nullopt;
  }
};

// The parameters let a test break one card condition at a time. An ASSERT in here leaves only this
// helper, not the calling test.
void write_page(OpenCrawl& crawl, const std::string& url, std::uint16_t status, bool internal,
                bool with_data) {
  core::PageRecord page;
  page.url = url;
  page.fetch.status = status;
  page.is_internal = internal;
  page.resource_type = core::ResourceType::html;
  if (with_data) {
    page.data.emplace();
    page.data->text = "Red shoes for sale at 49 euros, made in Porto.";
  }
  ASSERT_TRUE(crawl.io->write_page(page));
  ASSERT_TRUE(crawl.file->flush_pending());
}

TEST(CardProposals, OutcomesInCallOrderAndOneWriteForTheAccepted) {
  TaggedCrawl shop;
  const std::string url = "https://shop.test/p";
  write_page(*shop.crawl, url, 200, true, true);
  const QuoteRules rules;
  // Both price proposals carry a quote that is on the page, so only the repeated key can refuse
  // the second. The brand quote is absent from the text.
  const std::vector<ProposedProperty> proposals = {
      {"price", "49 euros", "for sale at 49 euros"},
      {"price", "50 euros", "for sale at 49 euros"},
      {"brand", "Acme", "made by Acme"},
      {"origin", "Porto", "made in Porto"},
  };
  auto outcomes =
      record_card_proposals(*shop.crawl, url, proposals, "agent-1", rules, testing::fixed_time());
  ASSERT_TRUE(outcomes) << outcomes.error().message;
  // Refused entries keep their place, so a caller can match outcomes to proposals by position.
  EXPECT_EQ(*outcomes, (std::vector<ProposalOutcome>{
                           {"price", true, std::nullopt},
                           {"price", false, "the same property appears twice in one call"},
                           {"brand", false, "the quote does not appear in the page text"},
                           {"origin", true, std::nullopt}}));
  auto stored = store::card_properties(shop.crawl->io->access(), url);
  ASSERT_TRUE(stored);
  // Only the first price and origin were accepted; the refused ones leave no trace in the store.
  ASSERT_EQ(stored->size(), 2u);
  const core::CardProperty& origin = (*stored)[0];  // by key
  EXPECT_EQ(origin.key, "origin");
  EXPECT_EQ(origin.evidence, "made in Porto");
  EXPECT_EQ(origin.status, core::PropertyStatus::proposed);
  EXPECT_EQ(origin.source, core::PropertySource::agent);
  EXPECT_EQ(origin.proposed_by, "agent-1");

  // All refused: outcomes, and nothing written.
  auto refused = record_card_proposals(*shop.crawl, url, {{"gtin", "1", "not on the page at all"}},
                                       std::nullopt, rules, testing::fixed_time());
  ASSERT_TRUE(refused);
  EXPECT_FALSE((*refused)[0].accepted);
  EXPECT_EQ(store::card_properties(shop.crawl->io->access(), url)->size(), 2u);
}

TEST(CardProposals, OnlyInternalIndexableHtmlPagesHaveCards) {
  TaggedCrawl shop;
  // Each page fails on one point: the status, being external, or having no data.
  write_page(*shop.crawl, "https://shop.test/404", 404, true, true);
  write_page(*shop.crawl, "https://other.test/", 200, false, true);
  write_page(*shop.crawl, "https://shop.test/bare", 200, true, false);
  const QuoteRules rules;
  for (const char* url :
       {"https://shop.test/404", "https://other.test/", "https://shop.test/bare"}) {
    // The proposal list is empty, so the refusal comes from the page and not from a property.
    auto r =
        record_card_proposals(*shop.crawl, url, {}, std::nullopt, rules, testing::fixed_time());
    ASSERT_FALSE(r) << url;
    EXPECT_EQ(r.error(), ServiceError::invalid_input(std::string(kNoCardForUrl)));
  }
  auto missing = record_card_proposals(*shop.crawl, "https://shop.test/nope", {}, std::nullopt,
                                       rules, testing::fixed_time());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(),
            ServiceError::not_found("https://shop.test/nope is not in this crawl"));

  auto text = card_page_text(*shop.crawl, "https://shop.test/bare");
  ASSERT_TRUE(text);
  EXPECT_FALSE(*text);  // no page data: no text, no error
  // A 404 page has no card but its text is still returned; the outer result and the inner optional
  // are unwrapped in turn.
  text = card_page_text(*shop.crawl, "https://shop.test/404");
  ASSERT_TRUE(text);
  EXPECT_THAT(**text, ::testing::StartsWith("Red shoes"));
  EXPECT_FALSE(card_page_text(*shop.crawl, "https://shop.test/nope"));
}

TEST(RemoveCrawlFiles, SideFilesGoAndMissingOnesAreNoError) {
  TempDir dir;
  // No -plugins.db-shm is written, so an absent side file is covered; other.quarnel shows that
  // only names built from c.quarnel go.
  for (const char* name : {"c.quarnel", "c.quarnel-wal", "c.quarnel-shm", "c.quarnel-plugins.db",
                           "c.quarnel-plugins.db-wal", "other.quarnel"}) {
    dir.write(name, "x");
  }
  // The identity is taken while the file exists, as the removal compares it with what the name
  // holds.
  ASSERT_TRUE(remove_crawl_files(dir / "c.quarnel", store::regular_file_at(dir / "c.quarnel")));
  EXPECT_EQ(testing::tree_listing(dir.path()), "other.quarnel\n");
  // No identity is needed once the name is gone, and a repeated removal succeeds.
  EXPECT_TRUE(remove_crawl_files(dir / "c.quarnel", std::nullopt));
}

// The removal is of the file checked: a name that passed to another file
// since (renamed over it, a link put there) keeps what it holds now, and
// so does the file a link leads to.
TEST(RemoveCrawlFiles, ANameThatPassedToAnotherFileKeepsIt) {
  struct Case {
    const char* name;
    std::function<void(const TempDir&)> change;
  } cases[] = {
      {"renamed over",
       [](const TempDir& dir) {
         // Both files exist at the same time before the rename, so their inode numbers differ and
         // the identity check can tell them apart.
         dir.write("new.quarnel", "another");
         std::filesystem::rename(dir / "new.quarnel", dir / "c.quarnel");
       }},
      {"a link put there",
       [](const TempDir& dir) {
         dir.write("elsewhere/e.quarnel", "another");
         std::filesystem::remove(dir / "c.quarnel");
         // The target is a regular file, but the removal examines the link itself, which is not
         // one.
         std::filesystem::create_symlink(dir / "elsewhere/e.quarnel", dir / "c.quarnel");
       }},
      {"removed, with none checked", [](const TempDir&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("c.quarnel", "checked");
    dir.write("c.quarnel-wal", "log");
    // The last case leaves the file alone and passes no identity, which must refuse any file found
    // there.
    const auto checked = std::string_view(c.name).ends_with("none checked")
                             ? std::nullopt
                             : store::regular_file_at(dir / "c.quarnel");
    c.change(dir);
    // Taken after the change, so the listing holds what the removal must leave, the -wal file
    // included.
    const std::string before = testing::tree_listing(dir.path());
    auto removed = remove_crawl_files(dir / "c.quarnel", checked);
    ASSERT_FALSE(removed);
    EXPECT_THAT(removed.error().message, ::testing::HasSubstr(store::replaced_at_open_message(dir / "c.quarnel")));
    EXPECT_EQ(testing::tree_listing(dir.path()), before);
  }
}

}  // namespace
}  // namespace quarnel::service
