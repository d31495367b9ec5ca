/*
 * Feeds hand-built page records to summarize_page and checks the PageSummary it appends to the
 * context; text fingerprints, misspellings, the choice of speller and keyword keys are also called
 * directly. The page tests go through summary_of, which works on its own copy of the context, so
 * summaries do not pile up between calls. The progress test keeps one context over thousands of
 * pages instead, and the first spelling test keeps one Speller, since its memo is part of what is
 * checked.
 */
#include "analysis/page_summary.h"

#include <gtest/gtest.h>

#include <set>

#include "analysis/page_fixtures.h"
#include "parse/visible_text.h"

namespace quarnel::analysis {
namespace {

using testing::hop;
using testing::html_page;

// Takes the context by value: summarize_page appends to it, and the copy leaves the caller's
// untouched, so index 0 is this page's summary on each call. A context passed in must therefore
// hold no summaries yet. If nothing was appended, at() throws instead of reading past the end.
PageSummary summary_of(const core::PageRecord& page, SummaryContext context = {}) {
  summarize_page(context, page);
  return context.summaries.at(0);
}

// A word list standing in for the dictionary, counting its look-ups.
class WordList : public WordChecker {
 public:
  explicit WordList(std::set<std::string, std::less<>> words) : words_(std::move(words)) {}
  bool accepts(std::string_view word) const override {
    ++lookups;
    // The set's transparent std::less<> lets count take the string_view as it is, without building
    // a std::string.
    return words_.count(word) != 0;
  }
  // Mutable because accepts is const. The count tells a word that reached the dictionary from one
  // that was skipped or answered by the Speller's memo.
  mutable int lookups = 0;

 private:
  std::set<std::string, std::less<>> words_;
};

TEST(PageSummary, PageWithoutDataKeepsItsFacts) {
  core::PageRecord image = testing::resource("https://a.test/i.png", core::ResourceType::image, 404);
  image.depth = 3;
  image.indexability = core::Indexability::non_indexable;
  const PageSummary s = summary_of(image);
  EXPECT_EQ(s.url, "https://a.test/i.png");
  EXPECT_EQ(s.status, 404);
  EXPECT_EQ(s.depth, 3u);
  // Compared whole rather than with has(), so that any further flag set on such a page fails the
  // test.
  EXPECT_EQ(s.flags, summary_flag::is_internal);
  EXPECT_EQ(s.title_hash, 0u);
  EXPECT_EQ(s.content_key, 0u);
  EXPECT_EQ(s.simhash, 0u);
  EXPECT_FALSE(s.title_px);
  EXPECT_FALSE(s.canonical_url);
  EXPECT_EQ(s.non_indexable_reason, "4xx error");
  EXPECT_EQ(s.redirect_target, kNoPage);
}

TEST(PageSummary, FingerprintsIgnoreSpacingAndCase) {
  EXPECT_EQ(text_fingerprint("Home  Page"), text_fingerprint("home page"));
  EXPECT_NE(text_fingerprint("Home Page"), text_fingerprint("Home-Page"));
  EXPECT_EQ(text_fingerprint("   "), 0u);
  core::PageRecord a = html_page();
  // The blank first title is passed over, so both pages hash the same words. Zero stands for no
  // text, which is why the last check rules it out: two missing hashes would be equal as well.
  a.data->titles = {"  ", "Home  Page"};
  core::PageRecord b = html_page();
  b.data->titles = {"home page"};
  EXPECT_EQ(summary_of(a).title_hash, summary_of(b).title_hash);
  EXPECT_NE(summary_of(a).title_hash, 0u);
}

TEST(PageSummary, CanonicalisedComparesWithoutFragments) {
  core::PageRecord page = html_page("https://a.test/a");
  page.data->canonicals = {"/b"};
  EXPECT_TRUE(summary_of(page).has(summary_flag::canonicalised));
  // The spaces around it are trimmed and "#top" is dropped for the comparison only; canonical_url
  // still holds the fragment.
  page.data->canonicals = {" https://a.test/a#top "};
  const PageSummary s = summary_of(page);
  EXPECT_FALSE(s.has(summary_flag::canonicalised));
  EXPECT_EQ(s.canonical_url, "https://a.test/a#top");
}

TEST(PageSummary, AnUncrawlableCanonicalIsInvalidNotElsewhere) {
  core::PageRecord page = html_page("https://a.test/a");
  // Two schemes that are not crawled and a host that does not parse. Each must set
  // canonical_invalid and leave canonicalised clear, while canonical_url keeps the text as the
  // page gave it.
  for (const char* canonical : {"file:///usr/share/doc/a.html", "mailto:a@a.test", "http://[bad"}) {
    page.data->canonicals = {canonical};
    const PageSummary s = summary_of(page);
    EXPECT_FALSE(s.has(summary_flag::canonicalised)) << canonical;
    EXPECT_TRUE(s.has(summary_flag::canonical_invalid)) << canonical;
    EXPECT_EQ(s.canonical_url, canonical);
  }
}

TEST(PageSummary, StartUrlsMatchWithoutTrailingSlashesOrFragments) {
  SummaryContext context;
  core::CrawlConfig config;
  config.start_urls = {"https://a.test/shop/"};
  context.start_urls = start_url_keys(config);
  for (const char* url : {"https://a.test/shop", "https://a.test/shop//", "https://a.test/shop#x"}) {
    EXPECT_TRUE(summary_of(html_page(url), context).has(summary_flag::is_start_url)) << url;
  }
  // A deeper path must not match: the keys are compared whole, not as prefixes.
  EXPECT_FALSE(summary_of(html_page("https://a.test/shop/x"), context).has(summary_flag::is_start_url));
}

// A start URL is the page the crawl stored for it however it was typed:
// the scheme and host in capitals, an escaped letter, a fragment.
TEST(PageSummary, AStartUrlIsItsPageHoweverItWasTyped) {
  for (const char* typed : {"HTTP://A.Test/shop/", "http://a.test/%73hop/", "https://a.test/shop/#top"}) {
    core::CrawlConfig config;
    config.start_urls = {typed};
    SummaryContext context;
    context.start_urls = start_url_keys(config);
    // The scheme is not folded away: a URL typed with http is looked for as an http page, one
    // typed with https as an https page.
    const std::string stored = std::string_view(typed).starts_with("https") ? "https://a.test/shop/"
                                                                            : "http://a.test/shop/";
    EXPECT_TRUE(summary_of(html_page(stored), context).has(summary_flag::is_start_url)) << typed;
  }
}

TEST(PageSummary, LanguageGateDecidesReadability) {
  struct Case {
    std::optional<std::string> lang;
    bool scored;
  };
  // A missing language counts as English, but an empty one does not. The subtag must be exactly
  // "en" once trimmed and lower-cased, with "-" or "_" before a region, so "e" and "english" fail
  // too.
  const Case cases[] = {{std::nullopt, true}, {"EN-gb", true}, {" en_US ", true}, {"en", true},
                        {"de", false},       {"e", false},    {"", false},       {"english", false}};
  for (const Case& c : cases) {
    core::PageRecord page = html_page();
    page.data->lang = c.lang;
    // The text has words, so a missing score can only come from the language.
    page.data->text = "The cat sat.";
    EXPECT_EQ(summary_of(page).readability.has_value(), c.scored) << c.lang.value_or("(none)");
  }
}

TEST(PageSummary, RedirectedPageIsJudgedByItsFirstAnswer) {
  core::PageRecord page = html_page("https://a.test/old");
  // The chain holds the first answer, 301 with a relative target, while fetch holds the last one.
  // The summary takes status from the first and final_status from the last, and redirect_url comes
  // out absolute.
  page.fetch.redirect_chain = {hop("https://a.test/old", 301, "/new")};
  page.fetch.final_url = "https://a.test/new";
  page.indexability = core::Indexability::non_indexable;
  page.data->text = "The cat sat.";
  PageSummary s = summary_of(page);
  EXPECT_EQ(s.status, 301);
  EXPECT_EQ(s.final_status, 200);
  EXPECT_EQ(s.redirect_hops, 1);
  EXPECT_EQ(s.redirect_url, "https://a.test/new");
  EXPECT_TRUE(s.has(summary_flag::is_redirect));
  EXPECT_FALSE(s.has(summary_flag::is_indexable_page));
  EXPECT_FALSE(s.readability);
  EXPECT_EQ(s.non_indexable_reason, "Redirects");

  // Robots.txt comes before the redirect when the reason is chosen, though the page still has
  // both.
  page.blocked_by_robots = true;
  EXPECT_EQ(summary_of(page).non_indexable_reason, "Disallowed in robots.txt");
  // Once the record carries a reason of its own, the summary adds none, even with
  // blocked_by_robots still set.
  page.indexability_reason = "Redirects";
  EXPECT_FALSE(summary_of(page).non_indexable_reason);
}

TEST(PageSummary, HtmlFactsAndTheSharedSimhash) {
  core::PageRecord page = html_page("https://a.test/p");
  page.data->titles = {"Hello"};
  // The empty first description is passed over; otherwise desc_px below would not be the width of
  // "Hello".
  page.data->meta_descriptions = {"", "Hello"};
  page.data->h1 = {"Hello world"};
  page.data->text = "one two";
  page.data->content_hash = "abc";
  page.data->word_count = 2;
  page.data->hreflang = {{"en", "https://a.test/p", core::HreflangSource::html}};
  page.data->amp_html_url = " https://a.test/p/amp ";
  PageSummary s = summary_of(page);
  // "Hello" is 722 + 556 + 222 + 222 + 556 = 2278 thousandths, and at 20 px that is 45.56, rounded
  // to 46.
  EXPECT_EQ(s.title_px, 46u);
  EXPECT_EQ(s.desc_px, 30u);  // 2278 thousandths at 13 px = 29.61
  EXPECT_EQ(s.amp_url, "https://a.test/p/amp");
  ASSERT_EQ(s.hreflang.size(), 1u);
  EXPECT_EQ(s.simhash, parse::simhash_of("one two"));
  EXPECT_NE(s.content_key, 0u);
  EXPECT_EQ(s.word_count, 2u);
  EXPECT_TRUE(s.has(summary_flag::is_indexable_page));

  // A simhash already on the record is taken as it is; the one above was computed from the text
  // because the record had none.
  page.data->simhash = 42;
  EXPECT_EQ(summary_of(page).simhash, 42u);
  page.is_internal = false;
  EXPECT_FALSE(summary_of(page).main_keyword);
}

TEST(PageSummary, MisspellingsAreLowerCaseWordsOnceEach) {
  WordList dictionary({"cat", "sat", "on", "the", "mat", "don't"});
  // The Speller keeps its memo from call to call, so the counts and results below depend on the
  // order of the calls.
  Speller speller{&dictionary, {}};
  EXPECT_EQ(find_misspellings(speller, "Teh cat sat on teh mat, teh end", 20),
            (std::vector<std::string>{"teh", "end"}));
  EXPECT_EQ(dictionary.lookups, 5);  // cat, sat, teh, mat, end: the second "teh" from the memo
  const int before = dictionary.lookups;
  // The typographic apostrophe is read as a plain one, which finds "don't" in the list. The web
  // address, the mail address, the name with an underscore and the capitalised word never reach
  // the dictionary.
  EXPECT_TRUE(find_misspellings(speller, "don\u2019t www.exampel.com a@b.cc x_y Zzzz", 20).empty());
  EXPECT_EQ(dictionary.lookups, before + 1);  // only "don't" was new
  // The last argument caps the misspellings returned: the first two in text order are kept and the
  // rest dropped.
  EXPECT_EQ(find_misspellings(speller, "aaa bbb ccc ddd", 2),
            (std::vector<std::string>{"aaa", "bbb"}));
  // Quotes around a word are stripped before the look-up, unlike the apostrophe inside "don't",
  // and a word all in capitals is skipped.
  EXPECT_EQ(find_misspellings(speller, "'quoted' ACRONYM", 20), std::vector<std::string>{"quoted"});
  // Words of the page's code elements are identifiers, not prose.
  EXPECT_EQ(find_misspellings(speller, "set memlimit and excs then f'caught teh", 20, {"memlimit", "excs", "f'caught"}),
            (std::vector<std::string>{"set", "and", "then", "teh"}));
}

// Code-shaped tokens are identifiers, and a prefix before a hyphen is half
// of a compound: neither is looked up.
TEST(PageSummary, MisspellingsSkipCodeShapesAndHyphenPrefixes) {
  // "pre", "non" and "qqq" are all missing from this list, yet only "qqq" is reported: a hyphen
  // alone does not excuse a word. "sepx" is reported as well, so a following "=" does not make it
  // code, unlike a dot or a parenthesis.
  WordList dictionary({"release", "zero", "call", "with", "the", "and", "format", "print"});
  Speller speller{&dictionary, {}};
  const std::pair<std::string_view, std::vector<std::string>> cases[] = {
      {"call os.readx() and fmtx()", {}},
      {"str.formatx(*args, **kwargs) with sepx=1", {"sepx"}},
      {"a pre-release and non-zero", {}},
      {"a qqq-release", {"qqq"}},
      {"prefixx and the", {"prefixx"}},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(find_misspellings(speller, text, 20), want) << text;
}

// The page's declared English picks the dictionary: British pages are read
// in en-GB, American ones in en-US, any other or none in either.
TEST(PageSummary, SpellerByDeclaredLanguageAndRegion) {
  WordList us({"color"});
  WordList gb({"colour"});
  WordList either({"color", "colour"});
  SummaryContext context;
  context.speller = Speller{&us, {}};
  context.british_speller = Speller{&gb, {}};
  context.any_english_speller = Speller{&either, {}};
  // The region is found behind a script subtag too, as in "en-Latn-GB", and "UK" is read as GB. A
  // region that is neither British nor American, such as AU, falls to the combined speller.
  const std::pair<std::optional<std::string>, const WordChecker*> cases[] = {
      {"en-GB", &gb},     {"en_gb", &gb},  {"EN-UK", &gb},         {"en-US", &us},       {"en", &either},
      {std::nullopt, &either}, {"en-AU", &either}, {"en-Latn-GB", &gb}, {" en-gb ", &gb},
  };
  for (const auto& [lang, dictionary] : cases) {
    const Speller* speller = speller_for(context, lang);
    ASSERT_NE(speller, nullptr);
    EXPECT_EQ(speller->dictionary, dictionary) << lang.value_or("(none)");
  }
  SummaryContext none;
  // Without any dictionary there is no speller, so callers must expect a null pointer.
  EXPECT_EQ(speller_for(none, std::string("en-GB")), nullptr);

  // On a page: "colour" is no typo on a British page, nor on one that
  // declares no region.
  auto errors = [&](std::optional<std::string> lang) {
    core::PageRecord page = html_page();
    page.data->lang = std::move(lang);
    page.data->text = "the colour and the color";
    // A new context for each call keeps summaries.at(0) the page just summarised.
    SummaryContext c;
    c.speller = Speller{&us, {}};
    c.british_speller = Speller{&gb, {}};
    c.any_english_speller = Speller{&either, {}};
    summarize_page(c, page);
    return c.summaries.at(0).spelling_errors;
  };
  // "the" and "and" are in none of the three lists, so they are reported each time; only "color"
  // and "colour" tell the dictionaries apart. Each word appears once, where it first occurs.
  EXPECT_EQ(errors("en-GB"), (std::vector<std::string>{"the", "and", "color"}));
  EXPECT_EQ(errors("en-US"), (std::vector<std::string>{"the", "colour", "and"}));
  EXPECT_EQ(errors(std::nullopt), (std::vector<std::string>{"the", "and"}));
}

TEST(PageSummary, ReportsProgressEvery2048Pages) {
  SummaryContext context;
  // The page step fills the scale up to 25: 2048 of 4096 pages give 12.5 and 4096 give 25. The
  // loop runs to 6144 pages, which would give 37.5, to show that the value is held at 25 when the
  // total was too low.
  context.total_pages = 4096;
  std::vector<float> reports;
  context.progress = [&](std::string_view label, float value) {
    EXPECT_EQ(label, "pages");
    reports.push_back(value);
  };
  const core::PageRecord page = html_page();
  for (int i = 0; i < 2048 * 3; ++i) summarize_page(context, page);
  EXPECT_EQ(reports, (std::vector<float>{12.5f, 25.0f, 25.0f}));
  EXPECT_EQ(context.summaries.size(), 2048u * 3);
}

TEST(KeywordKey, IgnoresOrderCaseAndMapsLanguages) {
  // No language gives the same key as "en", so the two calls differ only in word order and case.
  EXPECT_EQ(keyword_key("Blue Shoes", std::nullopt), keyword_key("shoes blue", std::string("en")));
  EXPECT_EQ(keyword_key("shoes", std::string("pt-BR")), keyword_key("Shoes", std::string("pt")));
  // Japanese shares the English key for this word while German has its own, so the language is
  // part of the key only for some languages.
  EXPECT_EQ(keyword_key("shoes", std::string("ja")), keyword_key("shoes", std::string("en")));
  EXPECT_NE(keyword_key("shoes", std::string("de")), keyword_key("shoes", std::string("en")));
}

}  // namespace
}  // namespace quarnel::analysis
