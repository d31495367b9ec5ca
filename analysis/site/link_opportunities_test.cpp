#include "analysis/site/link_opportunities.h"

#include <gtest/gtest.h>

#include <map>

#include "analysis/site/summary_builders.h"
#include "analysis/site/test_crawl.h"

namespace quarnel::analysis {
namespace {

using testing::index_of;
using testing::page_summary;
namespace flags = summary_flag;

const std::string S = "https://shop.test/";

PageSummary target(const std::string& url, const std::string& keyword,
                   std::optional<std::string> name = std::nullopt) {
  auto p = page_summary(url);
  p.main_keyword = keyword;
  p.keyword_key = keyword_key(keyword, std::nullopt);
  p.keyword_name = std::move(name);
  return p;
}

core::PageRecord page_with_text(const std::string& url, const std::string& text) {
  auto r = testing::html_page(url);
  r.data->text = text;
  return r;
}

struct Site {
  std::vector<PageSummary> pages;
  LinkGraph graph;
  std::optional<UrlIndex> index;

  explicit Site(std::vector<PageSummary> list) : pages(testing::sorted(std::move(list))) {
    graph.stats.resize(pages.size());
    index.emplace(pages);
  }
  PageIndex at(const std::string& url) const { return index_of(pages, url); }
  void link(const std::string& from, const std::string& to) {
    pairs.emplace_back(at(from), at(to));
    std::sort(pairs.begin(), pairs.end());
    graph.set_hyperlinks(pairs, this->pages.size());
  }
  std::vector<PagePair> pairs;
  // Who stands for whom (opportunity_stand_ins); empty: every page for itself.
  std::vector<PageIndex> stand_in;
  // The texts of the pages' hyperlinks (URL, anchor).
  std::vector<std::pair<std::string, std::string>> link_texts;
  // Where the pages' links stand in their texts, as the parse keeps it.
  std::map<std::string, std::vector<std::pair<std::uint32_t, std::uint32_t>>> spans;
  core::PageRecord page(const std::string& url, const std::string& text) const {
    auto record = page_with_text(url, text);
    if (auto found = spans.find(url); found != spans.end()) record.data->link_spans = found->second;
    return record;
  }
  void add_link_texts(OpportunitySearch& state) const {
    for (const auto& [url, anchor] : link_texts) add_link_anchor(state, at(url), anchor, core::text::WordLanguage::unknown);
  }
  // Scans the texts (URL, text) and selects.
  std::pair<std::vector<LinkOpportunity>, std::vector<Finding>> run(
      const std::vector<std::pair<std::string, std::string>>& texts, OpportunitySearch* out = nullptr) {
    auto state = prepare_opportunity_search(pages, stand_in);
    std::vector<Finding> findings;
    if (!state) return {};
    add_link_texts(*state);
    for (const auto& [url, text] : texts) {
      EXPECT_TRUE(scan_page_for_opportunities(page(url, text), *state, pages, *index, graph));
    }
    auto rows = select_link_opportunities(*state, pages, findings);
    // The threaded form, each page counted on its own and kept in order,
    // gives the same rows, findings and counts.
    auto tallied = prepare_opportunity_search(pages, stand_in);
    add_link_texts(*tallied);
    prepare_mention_tally(*tallied, graph);
    MentionScratch scratch;
    for (const auto& [url, text] : texts) {
      keep_page_candidates(tally_page_mentions(page(url, text), *tallied, pages, *index, graph, scratch),
                           *tallied, graph);
    }
    finish_mention_tally(*tallied);
    std::vector<Finding> tallied_findings;
    EXPECT_EQ(select_link_opportunities(*tallied, pages, tallied_findings), rows);
    EXPECT_EQ(tallied_findings, findings);
    EXPECT_EQ(tallied->mentions, state->mentions);
    EXPECT_EQ(tallied->unlinked_mentions, state->unlinked_mentions);
    if (out) *out = std::move(*state);
    return {rows, findings};
  }
};

TEST(LinkOpportunities, MentionsWithoutLinks) {
  Site site({target(S + "shoes", "red shoes"), page_summary(S + "a"), page_summary(S + "b"),
             page_summary(S + "c"), page_summary(S + "d")});
  site.link(S + "b", S + "shoes");
  OpportunitySearch state;
  const auto [rows, findings] =
      site.run({{S + "a", "We sell Red   Shoes. And red shoes, and RED shoes!"},
                {S + "b", "Our red shoes are linked already."},
                {S + "c", "red. shoes are split by a full stop"},
                {S + "d", "fired shoes, bored red,shoes"}},
               &state);
  const PageIndex shoes = site.at(S + "shoes");
  EXPECT_EQ(state.mentions[shoes], 3u);  // a, b, and d through "red,shoes"
  EXPECT_EQ(state.unlinked_mentions[shoes], 2u);
  const std::vector<LinkOpportunity> want = {
      {S + "a", S + "shoes", "red shoes", "Red Shoes", "We sell Red Shoes.", false},
      {S + "d", S + "shoes", "red shoes", "red,shoes", "fired shoes, bored red,shoes", false},
  };
  EXPECT_EQ(rows, want);
  EXPECT_EQ(findings, (std::vector<Finding>{{"links.internal_link_opportunities", S + "shoes",
                                             "2 page(s) mention \"red shoes\" without linking"}}));
}

// Text inside a link is already a link: a product list whose link texts
// name other products of the keyword proposes nothing, while prose of the
// same page, or of another, still does.
TEST(LinkOpportunities, TextInsideALinkIsNoOpportunity) {
  Site site({target(S + "cb-5", "canyon backpack"), target(S + "cb-25", "canyon backpack"),
             page_summary(S + "category"), page_summary(S + "mixed"), page_summary(S + "guide"),
             page_summary(S + "nav"), page_summary(S + "compare")});
  site.link(S + "category", S + "cb-5");
  site.link(S + "mixed", S + "cb-5");
  site.link(S + "compare", S + "cb-5");
  site.link(S + "nav", S + "guide");
  site.link_texts = {{S + "category", "Canyon Backpack 5"},
                     {S + "category", "Home"},
                     {S + "mixed", " Canyon\n Backpack  5 "},
                     {S + "nav", "Canyon backpack"},
                     {S + "guide", "Read more"},
                     {S + "compare", "Canyon Backpack 5"}};
  OpportunitySearch state;
  const auto [rows, findings] = site.run(
      {{S + "category", "Home\nCanyon Backpack 5\n49.00 in stock."},
       {S + "mixed", "Canyon Backpack 5 is light. Every canyon backpack has pockets."},
       {S + "nav", "Canyon backpack"},
       {S + "guide", "Pick a canyon backpack. Read more"},
       // The link's number tells its text from another product's name.
       {S + "compare", "Canyon Backpack 5 or Canyon Backpack 25?"}},
      &state);
  const PageIndex cb25 = site.at(S + "cb-25");
  EXPECT_EQ(state.mentions[cb25], 5u);           // every page mentions the keyword
  EXPECT_EQ(state.unlinked_mentions[cb25], 3u);  // outside link texts: compare, guide and mixed
  const std::vector<LinkOpportunity> want = {
      {S + "compare", S + "cb-25", "canyon backpack", "Canyon Backpack", "Canyon Backpack 5 or Canyon Backpack 25?",
       false},
      {S + "guide", S + "cb-25", "canyon backpack", "canyon backpack", "Pick a canyon backpack.", false},
      {S + "mixed", S + "cb-25", "canyon backpack", "canyon backpack", "Every canyon backpack has pockets.", false},
      {S + "guide", S + "cb-5", "canyon backpack", "canyon backpack", "Pick a canyon backpack.", false},
  };
  EXPECT_EQ(rows, want);
}

// A product is named with its number: "Canyon Backpack 25" is the 25, not
// the 5, and not the line's page "canyon backpack", whose shorter name the
// longer one covers.
TEST(LinkOpportunities, ANameIsMatchedWithItsNumberAndALongerNameCoversAShorterOne) {
  Site site({target(S + "cb-5", "canyon backpack", "canyon backpack 5"),
             target(S + "cb-25", "canyon backpack", "canyon backpack 25"), target(S + "line", "canyon backpack"),
             page_summary(S + "guide")});
  const auto [rows, findings] =
      site.run({{S + "guide", "The Canyon Backpack 25 is roomy. Every canyon backpack has pockets."},
                // One of the line proposes the other: its number makes it another product.
                {S + "cb-5", "Canyon Backpack 5. Bigger: the Canyon Backpack 25."}});
  const std::vector<LinkOpportunity> want = {
      {S + "cb-5", S + "cb-25", "canyon backpack 25", "Canyon Backpack 25", "Bigger: the Canyon Backpack 25.", false},
      {S + "guide", S + "cb-25", "canyon backpack 25", "Canyon Backpack 25", "The Canyon Backpack 25 is roomy.",
       false},
      {S + "guide", S + "line", "canyon backpack", "canyon backpack", "Every canyon backpack has pockets.", false},
  };
  EXPECT_EQ(rows, want);
  EXPECT_EQ(findings.at(0).detail, "2 page(s) mention \"canyon backpack 25\" without linking");
}

// Where the parse kept the spans of the page's links, a mention that a
// link's text covers even in part is no opportunity: "coroutine objects"
// with "coroutine" a glossary link, or a heading that is an in-page link.
TEST(LinkOpportunities, AMentionALinkCoversInPartIsNoOpportunity) {
  Site site({target(S + "objects", "coroutine objects"), page_summary(S + "docs"), page_summary(S + "prose")});
  const std::string docs = "Coroutine objects\nAwaiting coroutine objects runs them.";
  const std::size_t glossary = docs.find("coroutine objects runs");
  site.spans[S + "docs"] = {{0, 17}, {static_cast<std::uint32_t>(glossary), static_cast<std::uint32_t>(glossary + 9)}};
  site.spans[S + "prose"] = {{0, 4}};  // a link on other words leaves the mention alone
  const auto [rows, findings] =
      site.run({{S + "docs", docs}, {S + "prose", "Read about coroutine objects here."}});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].source, S + "prose");
}

TEST(LinkOpportunities, SelfSameKeyRedirectsAndWordParts) {
  auto old = testing::with(page_summary(S + "old", 301), flags::is_redirect);
  Site site({target(S + "shoes", "red shoes"), target(S + "twin", "shoes red"), old,
             page_summary(S + "a"), page_summary(S + "b")});
  site.pages[site.at(S + "old")].redirect_target = site.at(S + "shoes");
  site.link(S + "a", S + "old");
  const auto [rows, findings] = site.run({
      {S + "shoes", "red shoes everywhere"},  // itself
      {S + "twin", "red shoes here"},         // same keyword key
      {S + "a", "buy red shoes"},             // links to a URL redirecting to the target
      {S + "b", "bored shoes and credshoes"}, // "red" only as the end of a longer word
  });
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].source, S + "a");
  EXPECT_TRUE(rows[0].via_redirect);
}

// The page a user would link stands for its copies, for the page that
// names it as canonical and for nothing that carries tracking parameters:
// the best copy without them (by depth, then page order) stands for a group
// whose best page carries them.
TEST(LinkOpportunities, StandInsOfCopiesCanonicalsAndTrackingAddresses) {
  auto at_depth = [](PageSummary p, std::uint32_t depth) {
    p.depth = depth;
    return p;
  };
  const std::string clean = S + "c/", sorted = S + "c/?sort=price", tracked = S + "c/?utm_source=mail";
  Site site({at_depth(target(clean, "hiking boots"), 1), at_depth(target(sorted, "hiking boots"), 2),
             at_depth(target(tracked, "hiking boots"), 0), target(S + "x?gclid=1", "rain jackets"),
             target(S + "y?ref=mail", "wool socks"), target(S + "z?page=2", "trail maps"),
             testing::with(page_summary(S + "canon"), flags::canonicalised, flags::is_indexable),
             page_summary(S + "a"), page_summary(S + "b")});
  site.pages[site.at(S + "canon")].canonical_target = site.at(sorted);
  std::vector<PageIndex> duplicate_of(site.pages.size(), kNoPage);
  duplicate_of[site.at(clean)] = duplicate_of[site.at(sorted)] = site.at(tracked);
  core::UrlRewrite rewrite;
  rewrite.remove_parameters = {"ref"};
  site.stand_in = opportunity_stand_ins(site.pages, duplicate_of, rewrite);
  const std::map<std::string, PageIndex> want = {
      {clean, site.at(clean)},          {sorted, site.at(clean)},          {tracked, site.at(clean)},
      {S + "x?gclid=1", kNoPage},       {S + "y?ref=mail", kNoPage},       {S + "z?page=2", site.at(S + "z?page=2")},
      {S + "canon", site.at(clean)},    {S + "a", site.at(S + "a")},       {S + "b", site.at(S + "b")}};
  for (const auto& [url, stand_in] : want) EXPECT_EQ(site.stand_in.at(site.at(url)), stand_in) << url;

  // b links the category through its canonicalised address; the copy's
  // own text proposes nothing.
  site.link(S + "b", S + "canon");
  const std::string text = "Hiking boots, rain jackets, wool socks and trail maps.";
  const auto [rows, findings] = site.run({{S + "a", text}, {S + "b", text}, {sorted, text}});
  std::vector<std::string> proposed;
  for (const LinkOpportunity& row : rows) proposed.push_back(row.source + " > " + row.target);
  EXPECT_EQ(proposed, (std::vector<std::string>{S + "a > " + clean, S + "a > " + S + "z?page=2",
                                                S + "b > " + S + "z?page=2"}));
  EXPECT_EQ(findings.at(0).detail, "1 page(s) mention \"hiking boots\" without linking");

  // Without copies, canonicals or tracking parameters every page stands for itself.
  EXPECT_TRUE(opportunity_stand_ins({page_summary(S + "p"), page_summary(S + "q?page=2")}, {kNoPage, kNoPage}, {})
                  .empty());
}

TEST(LinkOpportunities, FiveTargetsPerPageWithTheFewestInlinks) {
  std::vector<PageSummary> pages = {page_summary(S + "src")};
  std::string text;
  const std::vector<std::string> words = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf"};
  for (std::size_t k = 0; k < words.size(); ++k) {
    pages.push_back(target(S + "t" + std::to_string(k), words[k] + " page"));
    text += words[k] + " page. ";
  }
  Site site(pages);
  for (std::size_t k = 0; k < words.size(); ++k) {
    site.graph.stats[site.at(S + "t" + std::to_string(k))].inlinks = static_cast<std::uint32_t>(10 - k);
  }
  OpportunitySearch state;
  const auto [rows, findings] = site.run({{S + "src", text}}, &state);
  // t2..t6 have the fewest inlinks; t0 and t1 still count the mention but
  // keep no candidate and so are not selected.
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows.front().target, S + "t2");
  EXPECT_EQ(state.unlinked_mentions[site.at(S + "t0")], 1u);
  EXPECT_FALSE(state.collections[site.at(S + "t0")]);
}

TEST(LinkOpportunities, FiftyCandidatesWithTheHighestScores) {
  std::vector<PageSummary> pages = {target(S + "target", "blue hats")};
  std::vector<std::pair<std::string, std::string>> texts;
  for (int i = 0; i < 60; ++i) {
    const std::string url = S + "p" + std::to_string(100 + i);
    pages.push_back(page_summary(url));
    texts.emplace_back(url, "fine blue hats");
  }
  Site site(pages);
  for (int i = 0; i < 60; ++i) site.graph.stats[site.at(S + "p" + std::to_string(100 + i))].link_score = i;
  const auto [rows, findings] = site.run(texts);
  ASSERT_EQ(rows.size(), 50u);
  EXPECT_EQ(rows.front().source, S + "p110");  // the ten lowest scores lost
  EXPECT_EQ(findings.at(0).detail, "60 page(s) mention \"blue hats\" without linking");
}

TEST(LinkOpportunities, ShareRuleOnLargeSites) {
  for (int mentioning : {50, 51}) {
    std::vector<PageSummary> pages = {target(S + "target", "green tea")};
    std::vector<std::pair<std::string, std::string>> texts;
    for (int i = 0; i < 999; ++i) {
      const std::string url = S + "p" + std::to_string(1000 + i);
      pages.push_back(page_summary(url));
      if (i < mentioning) texts.emplace_back(url, "green tea");
    }
    Site site(pages);
    EXPECT_EQ(site.run(texts).first.empty(), mentioning == 51) << mentioning;
  }
}

TEST(LinkOpportunities, NoKeywordsNoSearch) {
  EXPECT_FALSE(prepare_opportunity_search({page_summary(S)}));
}

TEST(LinkOpportunities, ContextIsShortenedAroundTheMention) {
  const std::string long_before(300, 'x');
  const std::string text = "Start. " + long_before + " red shoes " + std::string(300, 'y') + " end.";
  const std::size_t start = text.find("red shoes");
  const std::string context = mention_context(text, start, start + 9);
  // 9 characters of mention: 95 on either side.
  EXPECT_EQ(context, "\xE2\x80\xA6" + std::string(94, 'x') + " red shoes " + std::string(94, 'y') + "\xE2\x80\xA6");
  EXPECT_EQ(mention_context("One. Two  red\tshoes here! Three", 10, 19), "Two red shoes here!");
}

TEST(LinkOpportunities, NormalisedText) {
  // A number is a word: "3" stands between "shoes" and "big".
  const auto n = normalise_for_keywords("Red, Shoes. 3 Big\nÉtés", core::text::WordLanguage::unknown);
  EXPECT_EQ(n.text, "red shoes\x01" "3 big\x01\xC3\xA9t\xC3\xA9s");
  ASSERT_EQ(n.words.size(), 5u);
  EXPECT_EQ(n.words[1].start, 5u);
}

}  // namespace
}  // namespace quarnel::analysis
