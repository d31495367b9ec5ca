#include "store/crawl_file_io.h"

#include <gtest/gtest.h>

#include "store/crawl_read_view.h"
#include "store/page_card_builder.h"
#include "store/plugin_definitions.h"
#include "store/test_support.h"

namespace quarnel::store {
namespace {

using testing::TempDir;

// The defaults describe an internal, parsed, indexable HTML page with status 200. Each argument
// changes one of these, so a test can make a page differ in a single respect.
core::PageRecord page(const std::string& url, std::uint16_t status = 200, bool internal = true,
                      bool parsed = true, bool indexable = true) {
  core::PageRecord r;
  r.url = url;
  r.is_internal = internal;
  r.resource_type = core::ResourceType::html;
  r.fetch.url = url;
  r.fetch.final_url = url;
  r.fetch.status = status;
  if (parsed) r.data = core::PageData{};
  if (!indexable) {
    r.indexability = core::Indexability::non_indexable;
    r.indexability_reason = "noindex";
  }
  return r;
}

// Excludes urls that contain p_. When p_ is empty, matches says true for any url, since find of an
// empty string gives 0 and not npos, so callers have to ask empty() first.
class Substring : public FindingExclusions {
 public:
  explicit Substring(std::string p) : p_(std::move(p)) {}
  bool empty() const override { return p_.empty(); }
  bool matches(std::string_view url) const override {
    return url.find(p_) != std::string_view::npos;
  }

 private:
  std::string p_;
};

class PlainFilters : public FindingCatalogue {
 public:
  bool is_plain_filter(std::string_view id) const override { return id == "sitemaps.in_sitemap"; }
};

// Gives two definitions under one id, to show which of them definitions_map keeps.
class Plugins : public PluginDefinitionSource {
 public:
  std::vector<PluginFindingDefinition> finding_definitions() const override {
    return {{"plugin.word", {"Has the word", "Remove it", "issue", "high"}},
            {"plugin.word", {"second", "", "", ""}}};
  }
};

// Copies only the url and the stored properties, so a card shows which page and which properties
// the scan passed in.
class TitleCards : public PageCardBuilder {
 public:
  Card build_page_card(const core::PageRecord& r,
                       const std::vector<CardProperty>& stored) const override {
    Card card;
    card.url = r.url;
    card.properties = stored;
    return card;
  }
};

class CrawlFileIoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto f = CrawlFile::create(dir / "io.quarnel", core::default_crawl_config());
    ASSERT_TRUE(f);
    io = std::make_shared<CrawlFileIo>(*f);
  }
  // Declared before io, so it is destroyed after it: the fixture lets go of the file before the
  // directory object goes.
  TempDir dir;
  std::shared_ptr<CrawlFileIo> io;
};

// Both references name the same object, so each check reads back through one interface what was
// written through the other.
TEST_F(CrawlFileIoTest, WriterAndReaderSlotsReachTheFile) {
  CrawlWriter& w = *io;
  CrawlReader& r = *io;
  ASSERT_TRUE(w.write_page(page("https://s/a")));
  auto count = r.page_count();
  ASSERT_TRUE(count);
  EXPECT_EQ(*count, 1u);  // the read flushed the buffered page

  std::vector<core::Link> links;
  // Each of the 300 sources links once to the same target. links_to has to return all 300, while
  // links_from for p7 finds exactly 1.
  for (int i = 0; i < 300; ++i) {
    core::Link l;
    l.from = "https://s/p" + std::to_string(i);
    l.to = "https://s/a";
    links.push_back(l);
  }
  ASSERT_TRUE(w.write_links(links));
  auto to = r.links_to("https://s/a");
  ASSERT_TRUE(to);
  EXPECT_EQ(to->size(), 300u);
  auto from = r.links_from("https://s/p7");
  ASSERT_TRUE(from);
  EXPECT_EQ(from->size(), 1u);

  // CrawlFileIo does not override finding_definition, so this is the answer of the CrawlReader
  // base.
  EXPECT_FALSE(r.finding_definition("page_titles.missing"));
  auto score = r.health_score();
  ASSERT_TRUE(score);
  // The outer result is a success and the optional inside is empty, as no score has been set yet.
  EXPECT_FALSE(*score);
  auto pair = r.health_page_counts();
  ASSERT_TRUE(pair);
  EXPECT_FALSE(*pair);
  // The three values come back as score 90, 10 pages and 1 page with errors, split over the two
  // reader slots.
  ASSERT_TRUE(io->file().set_health_score({90, 10, 1}));
  score = r.health_score();
  ASSERT_TRUE(score && *score);
  EXPECT_EQ(**score, 90);
  pair = r.health_page_counts();
  ASSERT_TRUE(pair && *pair);
  EXPECT_EQ(**pair, (std::pair<std::uint64_t, std::uint64_t>{10, 1}));

  ASSERT_TRUE(w.save_scenario({"s", "n", "need", {}, {}, {}, false, {}}));
  auto scenarios = r.scenarios();
  ASSERT_TRUE(scenarios);
  EXPECT_EQ(scenarios->size(), 1u);
  ASSERT_TRUE(io->file().close());
}

// Of the four links, the one without anchor text and the canonical one are left out, although the
// canonical one has text. That leaves the links to b and e, in the order they were written.
TEST_F(CrawlFileIoTest, LinkAnchorsAreThoseOfTheKindWithText) {
  CrawlReader& r = *io;
  std::vector<core::Link> links;
  auto add = [&](std::string to, core::LinkKind kind, std::string anchor) {
    core::Link l;
    l.from = "https://s/a";
    l.to = std::move(to);
    l.kind = kind;
    l.anchor = std::move(anchor);
    links.push_back(std::move(l));
  };
  add("https://s/b", core::LinkKind::hyperlink, "blue shoes");
  add("https://s/c", core::LinkKind::hyperlink, "");
  add("https://s/d", core::LinkKind::canonical, "not a hyperlink");
  add("https://s/e", core::LinkKind::hyperlink, "red hats");
  ASSERT_TRUE(io->write_links(links));
  std::vector<std::string> seen;
  // Starts at 0 so that the check for a value above 0 proves the visitor received a source id.
  std::int64_t from = 0;
  ASSERT_TRUE(r.all_link_anchors(core::LinkKind::hyperlink, [&](const LinkAnchor& link) {
    from = link.from;
    seen.emplace_back(link.anchor);
    return true;
  }));
  EXPECT_EQ(seen, (std::vector<std::string>{"blue shoes", "red hats"}));
  EXPECT_GT(from, 0);
  seen.clear();
  ASSERT_TRUE(r.all_link_anchors(core::LinkKind::hyperlink, [&](const LinkAnchor& link) {
    seen.emplace_back(link.anchor);
    return false;
  }));
  EXPECT_EQ(seen.size(), 1u);  // the visitor stops the walk
  ASSERT_TRUE(io->file().close());
}

TEST_F(CrawlFileIoTest, ReadViewDropsExcludedFindingsAndKnowsPluginDefinitions) {
  ASSERT_TRUE(io->write_findings({{"h1.missing", "https://s/private/a", {}},
                                  {"h1.missing", "https://s/public", {}},
                                  {"sitemaps.in_sitemap", "https://s/private/b", {}},
                                  {"plugin.word", "https://s/private/c", "x"}}));
  auto all = io->all_findings();
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 4u);

  // An exclusion that reports itself empty must leave the findings as the file gives them, in the
  // same order.
  CrawlReadView open_view(io, std::make_shared<Substring>(""), {},
                          std::make_shared<PlainFilters>());
  auto same = open_view.all_findings();
  ASSERT_TRUE(same);
  EXPECT_EQ(*same, *all);

  // Three of the four findings lie under /private/. The one with the plain filter id stays all the
  // same, so two are kept: the public page and sitemaps.in_sitemap.
  CrawlReadView view(io, std::make_shared<Substring>("/private/"), definitions_map(Plugins()),
                     std::make_shared<PlainFilters>());
  auto kept = view.all_findings();
  ASSERT_TRUE(kept);
  std::vector<std::string> urls;
  for (const auto& f : *kept) urls.push_back(f.url);
  // Built from what the file returned, not from the order of writing, so the test does not depend
  // on how the file sorts findings.
  std::vector<std::string> expected;
  for (const auto& f : *all)
    if (f.url.find("/private/") == std::string::npos || f.issue_id == "sitemaps.in_sitemap")
      expected.push_back(f.url);
  EXPECT_EQ(urls, expected);
  EXPECT_EQ(expected.size(), 2u);

  auto def = view.finding_definition("plugin.word");
  ASSERT_TRUE(def);
  // The first of the two definitions with this id wins; the later one does not overwrite it.
  EXPECT_EQ(*def, (FindingDefinition{"Has the word", "Remove it", "issue", "high"}));
  EXPECT_FALSE(view.finding_definition("h1.missing"));
  auto count = view.page_count();
  ASSERT_TRUE(count);
}

// Six pages are stored and two qualify. The other four each fail on one point: status 301, not
// internal, no parsed data, or not indexable.
TEST_F(CrawlFileIoTest, CardCandidatesAreTheEligibleStoredPages) {
  ASSERT_TRUE(io->write_page(page("https://s/ok")));
  ASSERT_TRUE(io->write_page(page("https://s/moved", 301)));
  ASSERT_TRUE(io->write_page(page("https://e/x", 200, false)));
  ASSERT_TRUE(io->write_page(page("https://s/raw", 200, true, false)));
  ASSERT_TRUE(io->write_page(page("https://s/noindex", 200, true, true, false)));
  ASSERT_TRUE(io->write_page(page("https://s/ok2")));
  // Belongs to ok2 alone, so the checks below can tell whether stored properties are matched to
  // cards by url.
  CardProperty price{"https://s/ok2",
                     "price",
                     "9",
                     "offers",
                     PropertyClass::fact,
                     PropertyStatus::verified,
                     PropertySource::json_ld,
                     {},
                     {},
                     {}};
  ASSERT_TRUE(io->upsert_card_properties({price}));
  auto cards = scan_card_candidates(*io, TitleCards());
  ASSERT_TRUE(cards) << cards.error().to_string();
  ASSERT_EQ(cards->size(), 2u);
  EXPECT_EQ((*cards)[0].url, "https://s/ok");
  EXPECT_TRUE((*cards)[0].properties.empty());
  // The property written for ok2 reaches its card, while the card for ok has none.
  EXPECT_EQ((*cards)[1].properties, std::vector<CardProperty>{price});
}

}  // namespace
}  // namespace quarnel::store
