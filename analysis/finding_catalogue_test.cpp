/*
 * Pins the finding catalogue and the list summary to fixed expectations. The first tests walk the
 * whole table for its order, id format and field rules, and the later ones look up single entries
 * by id and compare texts, labels and the finding or plain filter split. The table is constant, so
 * the tests share no changing state and can run in any order. Adding, removing or moving an entry
 * means updating the size, the positions or the tab order expected here.
 */
#include "analysis/finding_catalogue.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "analysis/finding.h"

namespace quarnel::analysis {
namespace {

TEST(FindingCatalogue, HoldsEveryEntryOnceInItsFixedOrder) {
  const auto table = filter_catalogue();
  // Stops the test on a wrong size, so the fixed positions 57 and 95 below are never read out of
  // bounds.
  ASSERT_EQ(table.size(), 277u);
  EXPECT_EQ(table.front().id, "internal.html");
  EXPECT_EQ(table.back().id, "logs.hit_despite_robots");
  // Positions count from zero, so an entry inserted anywhere before one of these shifts it and
  // fails the check even when every id is still present.
  EXPECT_EQ(table[57].id, "page_titles.missing");
  EXPECT_EQ(table[95].id, "links.internal_link_opportunities");
  EXPECT_EQ(table[95].tab, core::Tab::links);

  // Views are enough as keys, since the ids belong to a table that does not change while the
  // process runs.
  std::set<std::string_view> ids;
  for (const FilterDef& entry : table) {
    EXPECT_TRUE(ids.insert(entry.id).second) << entry.id << " listed twice";
    // The prefix names the tab; the rule name is lower case with underscores.
    const std::size_t dot = entry.id.find('.');
    // Has to stop the test: with no dot, `dot + 1` would wrap to 0 and the checks below would take
    // the whole id for both the tab and the rule name.
    ASSERT_NE(dot, std::string_view::npos) << entry.id;
    EXPECT_EQ(entry.id.substr(0, dot), core::tab_key(entry.tab)) << entry.id;
    for (char c : entry.id.substr(dot + 1)) {
      EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_') << entry.id;
    }
    EXPECT_FALSE(entry.name.empty()) << entry.id;
    EXPECT_FALSE(entry.description.empty()) << entry.id;
    // The two kinds of entry have opposite rules: a finding must tell the user how to fix it,
    // while a plain filter must keep the neutral values error, low and an empty fix.
    if (entry.is_finding) {
      EXPECT_FALSE(entry.fix.empty()) << entry.id;
    } else {
      EXPECT_TRUE(entry.fix.empty()) << entry.id;
      EXPECT_EQ(entry.kind, FindingKind::error) << entry.id;
      EXPECT_EQ(entry.priority, FindingPriority::low) << entry.id;
    }
  }
}

TEST(FindingCatalogue, TabsComeInTheListingOrder) {
  // performance and geo stand before accessibility although their tab
  // numbers are higher; the one links entry inside content is the exception.
  std::vector<std::string_view> order;
  for (const FilterDef& entry : filter_catalogue()) {
    if (entry.id == "links.internal_link_opportunities") continue;
    const std::string_view tab = core::tab_key(entry.tab);
    // Only a repeat of the tab just before is dropped. A tab whose entries are split by another
    // tab is therefore listed twice and fails the comparison, so this proves that entries are
    // grouped as well as ordered.
    if (order.empty() || order.back() != tab) order.push_back(tab);
  }
  const std::vector<std::string_view> expected = {
      "internal",      "external",     "security",       "response_codes", "url",
      "page_titles",   "meta_description", "meta_keywords", "h1",          "h2",
      "content",       "images",       "canonicals",     "directives",     "hreflang",
      "javascript",    "links",        "amp",            "structured_data", "social",
      "sitemaps",      "mobile",       "performance",    "geo",            "accessibility",
      "validation",    "custom_search", "custom_extraction", "custom_js",   "logs"};
  EXPECT_EQ(order, expected);

  // Covers the entry skipped above: it stands earlier in the table than the rest of its tab, so it
  // comes first when the links entries are collected in table order.
  std::vector<std::string_view> links;
  for (const FilterDef& entry : filter_catalogue()) {
    if (entry.tab == core::Tab::links) links.push_back(entry.id);
  }
  ASSERT_GE(links.size(), 2u);
  EXPECT_EQ(links[0], "links.internal_link_opportunities");
  EXPECT_EQ(links[1], "links.high_crawl_depth");
}

// Near misses must return null: a capital letter, a trailing space, a bare tab prefix and the
// empty id. Lookup neither trims, folds case nor matches prefixes.
TEST(FindingCatalogue, FindsIdsByExactBytes) {
  ASSERT_NE(find_filter("page_titles.missing"), nullptr);
  EXPECT_EQ(find_filter("page_titles.missing")->name, "Missing");
  EXPECT_EQ(find_filter("Page_titles.missing"), nullptr);
  EXPECT_EQ(find_filter("page_titles.missing "), nullptr);
  EXPECT_EQ(find_filter("page_titles."), nullptr);
  EXPECT_EQ(find_filter(""), nullptr);
}

TEST(FindingCatalogue, QuotesTheEnglishTextsOfTheNamedFilters) {
  struct Case {
    std::string_view id, name, description, fix;
  };
  // Texts are compared in full, so rewording one of these entries in the catalogue needs the same
  // change here. The last case has an empty fix because it is a plain filter.
  const Case cases[] = {
      {"page_titles.missing", "Missing", "Pages with no <title> element or an empty title.",
       "Add a unique, descriptive title that includes the primary keyword."},
      {"response_codes.no_response", "Unreachable",
       "URLs that returned no HTTP response (DNS failure, connection refused, timeout, TLS error).",
       "Check the URL, DNS and server availability; fix or remove links to it."},
      {"links.internal_link_opportunities", "Internal link opportunities",
       "Pages whose main keyword is mentioned in the text of other indexable pages that do not link to them.",
       "Link the mention to the page: the Link opportunities view lists the source page, the text to link and its "
       "sentence."},
      {"custom_js.all", "Script results", "Pages with results from page scripts.", ""},
  };
  for (const Case& c : cases) {
    const FilterDef* def = find_filter(c.id);
    // Ends the test at the first unknown id, before the pointer is read.
    ASSERT_NE(def, nullptr) << c.id;
    EXPECT_EQ(def->name, c.name) << c.id;
    EXPECT_EQ(def->description, c.description) << c.id;
    EXPECT_EQ(def->fix, c.fix) << c.id;
  }
}

TEST(FindingCatalogue, TellsFindingsFromPlainFilters) {
  EXPECT_FALSE(is_finding("meta_keywords.missing"));
  EXPECT_TRUE(is_finding("social.twitter_invalid_card"));
  const FilterDef* card = find_filter("social.twitter_invalid_card");
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->kind, FindingKind::error);
  EXPECT_EQ(card->priority, FindingPriority::low);
  EXPECT_FALSE(is_finding("myplugin.has_word"));

  // An unknown id is neither a finding nor a plain filter: "myplugin.has_word" gives false from
  // both questions. Code must not take "not a finding" to mean "plain filter", or plug-in findings
  // would be treated as filters.
  const auto store_view = catalogue_for_store();
  EXPECT_TRUE(store_view->is_plain_filter("meta_keywords.missing"));
  EXPECT_FALSE(store_view->is_plain_filter("page_titles.missing"));
  EXPECT_FALSE(store_view->is_plain_filter("myplugin.has_word"));
}

TEST(FindingCatalogue, GivesDefinitionsWithLabels) {
  // The definition carries kind and priority as label texts, not enum values, hence the string
  // comparisons.
  const auto hsts = catalogue_definition("security.missing_hsts");
  ASSERT_TRUE(hsts);
  EXPECT_EQ(hsts->kind, "notice");
  EXPECT_EQ(hsts->priority, "medium");
  EXPECT_EQ(hsts->fix,
            "Send Strict-Transport-Security: max-age=31536000; includeSubDomains once all "
            "subdomains support HTTPS.");
  const auto temporary = catalogue_definition("response_codes.redirect_temporary");
  ASSERT_TRUE(temporary);
  EXPECT_EQ(temporary->description,
            "URLs using a temporary redirect (302, 303 or 307), which does not consolidate "
            "signals to the target.");
  EXPECT_EQ(temporary->priority, "low");
  EXPECT_EQ(catalogue_definition("security.https"), std::nullopt);
  EXPECT_EQ(catalogue_definition("myplugin.has_word"), std::nullopt);

  // Covers every enumerator, because these labels appear in answers and are accepted as
  // parameters; a changed spelling would break both.
  EXPECT_EQ(issue_kind_label(FindingKind::error), "error");
  EXPECT_EQ(issue_kind_label(FindingKind::notice), "notice");
  EXPECT_EQ(issue_kind_label(FindingKind::improvement), "improvement");
  EXPECT_EQ(priority_label(FindingPriority::low), "low");
  EXPECT_EQ(priority_label(FindingPriority::medium), "medium");
  EXPECT_EQ(priority_label(FindingPriority::high), "high");
}

TEST(SummariseList, JoinsAtMostTheLimitAndCountsTheRest) {
  struct Case {
    std::vector<std::string> texts;
    std::string expected;
  };
  // These cases use the default limit of 3. Exactly three texts get no suffix, repeated texts each
  // count, and an empty text still takes its place, which leaves the trailing ", " in the last
  // case.
  const Case cases[] = {
      {{}, ""},
      {{"a"}, "a"},
      {{"a", "b", "c"}, "a, b, c"},
      {{"a", "b", "c", "d", "e"}, "a, b, c (+2 more)"},
      {{"x", "x", "x", "x"}, "x, x, x (+1 more)"},
      {{" spaced ", ""}, " spaced , "},
  };
  for (const Case& c : cases) EXPECT_EQ(summarise_list(c.texts), c.expected);
  EXPECT_EQ(summarise_list(std::vector<std::string>{"a", "b"}, 1), "a (+1 more)");
}

}  // namespace
}  // namespace quarnel::analysis
