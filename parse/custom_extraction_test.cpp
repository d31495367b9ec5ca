#include "parse/custom_extraction.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "parse/css/html_document.h"

namespace quarnel::parse {
namespace {

using Values = std::vector<std::string>;

core::CustomSearch search(std::string name, std::string pattern, bool is_regex, bool must) {
  return {std::move(name), std::move(pattern), is_regex, must};
}

core::CustomExtractor extractor(std::string name, core::ExtractorKind kind, std::string expr,
                                std::optional<std::string> attribute = std::nullopt) {
  return {std::move(name), kind, std::move(expr), std::move(attribute)};
}

TEST(CustomSearch, PlainTextIgnoresCaseRegexDoesNot) {
  struct Case {
    std::string_view html;
    core::CustomSearch rule;
    bool met;
    std::size_t warnings;
  };
  const Case cases[] = {
      {"<p>foo</p>", search("s", "Foo", false, true), true, 0},
      {"<p>FOO</p>", search("s", "Foo", false, true), true, 0},
      {"<p>FOO</p>", search("s", "Foo", false, false), false, 0},
      {"<p>bar</p>", search("s", "Foo", false, false), true, 0},
      {"<p>ÉCOLE</p>", search("s", "école", false, true), true, 0},
      {"<p>FOO</p>", search("s", "foo", true, true), false, 0},
      {"<p>FOO</p>", search("s", "(?i)foo", true, true), true, 0},
      {"<p>FOO</p>", search("s", "foo", true, false), true, 0},
      {"<p>x</p>", search("s", "(", true, true), false, 1},
      {"<p>x</p>", search("s", "(", true, false), false, 1},
      {"<p>x</p>", search("s", "", false, true), false, 0},
      {"<p>x</p>", search("s", "", false, false), true, 0},
      {"<p data-sku=\"A1\">x</p>", search("s", "data-SKU", false, true), true, 0},
      {"<!-- tracking code --><p>x</p>", search("s", "tracking", false, true), true, 0},
      {"x", search("s", "a{1000}{1000}", true, false), false, 1},  // over the size limit
      {"<p>x</p>", search("s", "", true, true), true, 0},             // matches everywhere
      {"<p>x</p>", search("s", "a{2,1}", true, false), false, 1},
      {"<p>\xCE\xB1</p>", search("s", "\xCE\xB1</p>$", true, true), true, 0},
      {"<p>\xCF\x83\xCE\xBF\xCF\x86\xCE\xAF\xCE\xB1</p>",  // σοφία found by ΣΟΦΊΑ
       search("s", "\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x8A\xCE\x91", false, true), true, 0},
  };
  for (const Case& c : cases) {
    core::CrawlConfig config;
    config.custom_searches = {c.rule};
    Warnings warnings;
    const core::SearchOutcomes got = run_custom_searches(config, c.html, warnings);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(*got.find("s"), c.met) << c.html << " / " << c.rule.pattern;
    EXPECT_EQ(warnings.size(), c.warnings) << c.rule.pattern;
  }
  core::CrawlConfig config;
  config.custom_searches = {search("s", "(", true, true)};
  Warnings warnings;
  (void)run_custom_searches(config, "x", warnings);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].rfind("invalid regex (: ", 0), 0u) << warnings[0];
}

constexpr std::string_view kPage = R"(<html><head><title>T</title></head><body>
<h1>  First
  heading </h1><h1></h1>
<a href="  /a  ">A</a><a>no link</a><a href="/b">B <b>bold</b></a>
<p class=price>Price: 12.50 EUR</p><p class=price>Price: 3 EUR</p>
<div id=t><template><p>hidden</p></template>shown<script>var x;</script></div>
</body></html>)";

TEST(CustomExtraction, RunsEachKindInConfigurationOrder) {
  using core::ExtractorKind;
  core::CrawlConfig config;
  config.custom_extractors = {
      extractor("headings", ExtractorKind::css_path, "h1"),
      extractor("links", ExtractorKind::css_path, "a", "href"),
      extractor("link texts", ExtractorKind::css_path, "a", ""),  // empty means text
      extractor("div", ExtractorKind::css_path, "#t"),
      extractor("bad css", ExtractorKind::css_path, "a[href"),
      extractor("xpath hrefs", ExtractorKind::x_path, "//a/@href"),
      extractor("xpath count", ExtractorKind::x_path, "count(//a)"),
      extractor("xpath attr", ExtractorKind::x_path, "//a", "href"),
      extractor("bad xpath", ExtractorKind::x_path, "//a["),
      extractor("prices", ExtractorKind::regex, R"(Price: ([0-9.]+))"),
      extractor("whole", ExtractorKind::regex, R"([0-9]+ EUR)"),
      extractor("optional group", ExtractorKind::regex, R"(Price: (x)?[0-9])"),
      extractor("empty matches", ExtractorKind::regex, "z*"),
      extractor("bad regex", ExtractorKind::regex, "(", "ignored"),
  };
  const css::HtmlDocument doc(kPage);
  Warnings warnings;
  const ExtractionOutcomes got = run_custom_extractors(config, doc.document(), kPage, warnings);
  const std::vector<std::pair<std::string, Values>> expected = {
      {"headings", {"First heading", ""}},
      {"links", {"/a", "/b"}},
      {"link texts", {"A", "no link", "B bold"}},
      {"div", {"shownvar x;"}},  // text nodes joined as they stand
      {"bad css", {}},
      {"xpath hrefs", {"/a", "/b"}},
      {"xpath count", {"3"}},
      {"xpath attr", {"/a", "/b"}},
      {"bad xpath", {}},
      {"prices", {"12.50", "3"}},
      {"whole", {"50 EUR", "3 EUR"}},
      {"optional group", {"Price: 1", "Price: 3"}},
      {"empty matches", {}},  // checked below
      {"bad regex", {}},
  };
  ASSERT_EQ(got.size(), expected.size());
  std::size_t i = 0;
  for (const auto& [name, values] : got) {
    EXPECT_EQ(name, expected[i].first);
    if (name != "empty matches") {
      EXPECT_EQ(values, expected[i].second) << name;
    }
    ++i;
  }
  // "z*" matches the empty text at every position (no z on the page).
  const Values& empties = *got.find("empty matches");
  EXPECT_EQ(empties.size(), kPage.size() + 1);
  EXPECT_EQ(empties.front(), "");
  ASSERT_EQ(warnings.size(), 3u);
  EXPECT_EQ(warnings[0], "invalid CSS selector a[href");
  EXPECT_EQ(warnings[1].rfind("xpath //a[ failed: Error parsing expression: ", 0), 0u)
      << warnings[1];
  EXPECT_EQ(warnings[2].rfind("invalid regex (: ", 0), 0u) << warnings[2];
}

// The tree of a page goes before the XPath rules build theirs: once, after
// the last CSS rule (and the rules before it) ran, and not before.
TEST(CustomExtraction, TheTreeIsLetGoOnceNoCssRuleIsLeft) {
  using core::ExtractorKind;
  struct Case {
    std::vector<core::CustomExtractor> rules;
    std::size_t warnings_when_let_go;  // each rule here warns once
  };
  const std::vector<Case> cases = {
      {{extractor("a", ExtractorKind::x_path, "//a["), extractor("b", ExtractorKind::css_path, "a[href"),
        extractor("c", ExtractorKind::x_path, "//b["), extractor("d", ExtractorKind::regex, "(")},
       2},
      {{extractor("a", ExtractorKind::x_path, "//a["), extractor("b", ExtractorKind::regex, "(")}, 0},
      {{extractor("a", ExtractorKind::css_path, "a[href")}, 1},
      {{}, 0},
  };
  for (const Case& c : cases) {
    core::CrawlConfig config;
    config.custom_extractors = c.rules;
    std::optional<css::HtmlDocument> doc(std::in_place, kPage);
    Warnings warnings;
    RuleWork work;
    std::vector<std::size_t> let_go;
    (void)run_custom_extractors(config, doc->document(), kPage, warnings, work, [&] {
      let_go.push_back(warnings.size());
      doc.reset();
    });
    EXPECT_EQ(let_go, std::vector<std::size_t>{c.warnings_when_let_go}) << c.rules.size();
    EXPECT_EQ(warnings.size(), c.rules.size());
  }
}

TEST(CustomExtraction, ALaterRuleOfTheSameNameKeepsTheFirstPlace) {
  using core::ExtractorKind;
  core::CrawlConfig config;
  config.custom_extractors = {
      extractor("x", ExtractorKind::css_path, "h1"),
      extractor("y", ExtractorKind::css_path, "title"),
      extractor("x", ExtractorKind::css_path, "title"),
  };
  config.custom_searches = {search("a", "T", false, true), search("b", "x", false, true),
                            search("a", "zzz", false, true)};
  const css::HtmlDocument doc(kPage);
  Warnings warnings;
  const ExtractionOutcomes got = run_custom_extractors(config, doc.document(), kPage, warnings);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got.begin()->first, "x");
  EXPECT_EQ(got.begin()->second, Values{"T"});
  const core::SearchOutcomes searches = run_custom_searches(config, kPage, warnings);
  ASSERT_EQ(searches.size(), 2u);
  EXPECT_EQ(searches.begin()->first, "a");
  EXPECT_FALSE(searches.begin()->second);
  EXPECT_TRUE(warnings.empty());

  core::CrawlConfig none;
  EXPECT_TRUE(run_custom_extractors(none, doc.document(), kPage, warnings).empty());
  EXPECT_TRUE(run_custom_searches(none, kPage, warnings).empty());
}


// Nested elements, each holding its share of the page's text: every match's
// text is all the text below it, so a plain copy per match grows with the
// square of the depth.
std::string nested_divs(std::size_t depth, std::size_t text_bytes) {
  const std::string chunk(text_bytes, 'w');
  std::string html = "<html><body>";
  for (std::size_t i = 0; i < depth; ++i) html += "<div>" + chunk + " ";
  for (std::size_t i = 0; i < depth; ++i) html += "</div>";
  return html + "</body></html>";
}

std::size_t total_bytes(const Values& values) {
  std::size_t n = 0;
  for (const std::string& v : values) n += v.size();
  return n;
}

// The budget bounds what one page's extractors keep, whatever the rule:
// each value, the page's bytes and its count of values; what it leaves out
// is said in the values.
TEST(CustomExtraction, ThePageBudgetBoundsEveryExtractorsValues) {
  using core::ExtractorKind;
  const std::string page = nested_divs(400, 5000);  // 2 MB, 400 levels
  const css::HtmlDocument doc(page);
  const std::size_t mark = core::kExtractionCutMark.size();
  for (const auto& rule : {extractor("e", ExtractorKind::css_path, "div"),
                           extractor("e", ExtractorKind::x_path, "//div"),
                           extractor("e", ExtractorKind::regex, "<div>(w+ )"),
                           extractor("e", ExtractorKind::regex, "z*")}) {
    SCOPED_TRACE(rule.expr);
    core::CrawlConfig config;
    config.custom_extractors = {rule};
    Warnings warnings;
    const ExtractionOutcomes got = run_custom_extractors(config, doc.document(), page, warnings);
    const Values& values = *got.find("e");
    ASSERT_FALSE(values.empty());
    EXPECT_LE(values.size(), kMaxExtractedValues + 1);
    EXPECT_LE(total_bytes(values), kMaxExtractedPageBytes + values.size() * mark);
    for (const std::string& v : values) EXPECT_LE(v.size(), kMaxExtractedValueBytes + mark);
    // More matches than room: the list ends with the mark alone.
    EXPECT_EQ(values.back(), core::kExtractionCutMark);
    EXPECT_EQ(warnings, Warnings{"extractor e: values cut to the page's extraction budget"});
  }
}

// The count of values is a bound, not one less: exactly as many matches as
// it allows are kept whole, without the mark or a warning; one more, and
// the list ends with the mark after all of them.
TEST(CustomExtraction, ThePageKeepsExactlyAsManyValuesAsItsBudgetAllows) {
  using core::ExtractorKind;
  for (const std::size_t matches : {kMaxExtractedValues, kMaxExtractedValues + 1}) {
    std::string page = "<html><body>";
    for (std::size_t i = 0; i < matches; ++i) page += "<i>v</i>";
    page += "</body></html>";
    const css::HtmlDocument doc(page);
    for (const auto& rule : {extractor("e", ExtractorKind::css_path, "i"), extractor("e", ExtractorKind::x_path, "//i"),
                             extractor("e", ExtractorKind::regex, "<i>(v)</i>")}) {
      SCOPED_TRACE(rule.expr + " on " + std::to_string(matches));
      core::CrawlConfig config;
      config.custom_extractors = {rule};
      Warnings warnings;
      const ExtractionOutcomes got = run_custom_extractors(config, doc.document(), page, warnings);
      Values want(kMaxExtractedValues, "v");
      if (matches > kMaxExtractedValues) want.emplace_back(core::kExtractionCutMark);
      EXPECT_TRUE(*got.find("e") == want) << got.find("e")->size() << " values";
      EXPECT_EQ(warnings.size(), matches > kMaxExtractedValues ? 1u : 0u);
    }
  }
}

TEST(CustomExtraction, ACutValueEndsWithTheMarkAtACharacterBoundary) {
  using core::ExtractorKind;
  // Two-byte characters after one of one byte: the character across the
  // value's end does not fit and is left out whole.
  std::string text = "a";
  while (text.size() < kMaxExtractedValueBytes) text += "\xC3\xA9";
  const std::string page = "<html><body><p title=\"" + text + "\">" + text + "</p></body></html>";
  const css::HtmlDocument doc(page);
  const std::string kept = text.substr(0, kMaxExtractedValueBytes - 1) + std::string(core::kExtractionCutMark);
  for (const auto& rule : {extractor("e", ExtractorKind::css_path, "p"),
                           extractor("e", ExtractorKind::css_path, "p", "title"),
                           extractor("e", ExtractorKind::x_path, "//p"),
                           extractor("e", ExtractorKind::x_path, "//p/@title"),
                           extractor("e", ExtractorKind::x_path, "string(//p)"),
                           extractor("e", ExtractorKind::regex, "<p[^>]*>([^<]*)")}) {
    SCOPED_TRACE(rule.expr);
    core::CrawlConfig config;
    config.custom_extractors = {rule};
    Warnings warnings;
    const ExtractionOutcomes got = run_custom_extractors(config, doc.document(), page, warnings);
    EXPECT_EQ(*got.find("e"), Values{kept});
    EXPECT_EQ(warnings.size(), 1u);
  }
  // What fits is kept as it is, without the mark.
  core::CrawlConfig config;
  config.custom_extractors = {extractor("e", ExtractorKind::css_path, "p")};
  const std::string small = "<p> a  b </p>";
  const css::HtmlDocument small_doc(small);
  Warnings warnings;
  EXPECT_EQ(*run_custom_extractors(config, small_doc.document(), small, warnings).find("e"), Values{"a b"});
  EXPECT_TRUE(warnings.empty());
}

// The extractors of a page share its budget: once one has spent it, the
// later ones keep only the mark.
TEST(CustomExtraction, ExtractorsShareThePagesBudget) {
  using core::ExtractorKind;
  const std::string page = nested_divs(400, 5000);
  const css::HtmlDocument doc(page);
  core::CrawlConfig config;
  config.custom_extractors = {extractor("all", ExtractorKind::css_path, "div"),
                              extractor("body", ExtractorKind::css_path, "body"),
                              extractor("none", ExtractorKind::css_path, "table")};
  Warnings warnings;
  const ExtractionOutcomes got = run_custom_extractors(config, doc.document(), page, warnings);
  EXPECT_EQ(got.find("all")->back(), core::kExtractionCutMark);
  EXPECT_EQ(*got.find("body"), Values{std::string(core::kExtractionCutMark)});
  EXPECT_EQ(*got.find("none"), Values{});
}

// The page's rules share one bound on their work: a rule of any kind that
// runs out stops (its list ends with the mark; a search has no result), the
// rules after it are not run, the first is recorded with the reason, and
// what came before keeps its result.
TEST(CustomRules, ARuleThatRunsOutOfThePagesWorkStopsAndTheRestAreNotRun) {
  using core::ExtractorKind;
  std::string page = "<html><body>";
  for (int i = 0; i < 2000; ++i) page += "<div><p class=\"x\">word</p></div>";
  page += "</body></html>";
  const css::HtmlDocument doc(page);
  const std::string mark(core::kExtractionCutMark);
  const std::uint64_t limit = 3000;  // less than one read of the page
  const std::string stopped = ": stopped at the page's limit of 3000 operations";
  const struct {
    const char* name;
    std::vector<core::CustomSearch> searches;
    std::vector<core::CustomExtractor> extractors;
    std::string first_stopped;
  } cases[] = {
      {"xpath", {}, {extractor("e", ExtractorKind::x_path, "//p")}, "extractor e"},
      {"css", {}, {extractor("e", ExtractorKind::css_path, "div > p.x")}, "extractor e"},
      {"regex extractor", {}, {extractor("e", ExtractorKind::regex, "<p[^>]*>(\\w+)")}, "extractor e"},
      {"regex search", {search("s", "wor[d]", true, true)}, {}, "custom search s"},
      {"plain search", {search("s", "WORD", false, true)}, {}, "custom search s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    core::CrawlConfig config;
    config.custom_searches = c.searches;
    config.custom_extractors = c.extractors;
    config.custom_extractors.push_back(extractor("later", ExtractorKind::regex, "x"));
    RuleWork work(limit);
    Warnings warnings;
    const core::SearchOutcomes searched = run_custom_searches(config, page, warnings, work);
    const ExtractionOutcomes extracted = run_custom_extractors(config, doc.document(), page, warnings, work);
    EXPECT_EQ(work.stopped(), c.first_stopped + stopped);
    EXPECT_EQ(searched.find("s"), nullptr);
    // What it found before it ran out is kept, and said to be cut.
    if (!c.extractors.empty()) {
      EXPECT_EQ(extracted.find("e")->back(), mark);
    }
    EXPECT_EQ(*extracted.find("later"), Values{mark});
    ASSERT_FALSE(warnings.empty());
    EXPECT_EQ(warnings.front(), c.first_stopped + stopped);
    EXPECT_EQ(warnings.back(), "extractor later: not run, the page's limit was reached");
  }
  // The same rules within the default bound run whole.
  core::CrawlConfig config;
  config.custom_extractors = {extractor("e", ExtractorKind::css_path, "div > p.x")};
  RuleWork work;
  Warnings warnings;
  EXPECT_EQ(run_custom_extractors(config, doc.document(), page, warnings, work).find("e")->size(), 2000u);
  EXPECT_FALSE(work.stopped());
}

// An XPath expression whose cost is the page times its steps (the same
// step over the whole document hundreds of times) is stopped within the
// page's bound, however the engine would build its strings; the same
// function over a few steps keeps its value.
TEST(CustomRules, AnXPathExpressionRepeatingTheWholePageIsStopped) {
  std::string page = "<html><body>";
  for (int i = 0; i < 2000; ++i) page += "<p>some words of the page</p>";
  page += "</body></html>";
  std::string repeated = "concat(//body";
  for (int i = 1; i < 1000; ++i) repeated += ", //body";
  repeated += ")";
  RuleWork work(rule_work_limit(page.size()));
  ExtractionBudget budget(work);
  Warnings warnings;
  EXPECT_EQ(extract_xpath(page, repeated, std::nullopt, warnings, budget),
            Values{std::string(core::kExtractionCutMark)});
  EXPECT_TRUE(work.exhausted());
  EXPECT_TRUE(warnings.empty()) << warnings.front();

  RuleWork enough(rule_work_limit(page.size()));
  ExtractionBudget room(enough);
  const Values two = extract_xpath(page, "concat(//p, '|', //p)", std::nullopt, warnings, room);
  EXPECT_EQ(two, Values{"some words of the page|some words of the page"});
  EXPECT_EQ(extract_xpath(page, "sum(//p) = sum(//p)", std::nullopt, warnings, room), Values{"false"});
  EXPECT_FALSE(enough.exhausted());
}

// On deep markup with much text, every node's string is as long as the text
// beneath it: a comparison or a function that takes the strings of many
// nodes without being given them builds all of them, and is stopped at the
// page's bound as the steps are.
TEST(CustomRules, TheStringsAnXPathComparisonBuildsAreCounted) {
  std::string page = "<html><head><title>t</title></head><body>";
  for (int i = 0; i < 300; ++i) page += "<div>";
  page += std::string(20000, 'w');
  for (int i = 0; i < 300; ++i) page += "</div>";
  page += "</body></html>";
  // Room for reading the page and a few steps, not for 300 strings of 20 KB.
  const std::uint64_t limit = 1'000'000;
  for (const std::string expr : {"//div[. > 1]", "//div[string-length() > 1]",
                                 "//div[number() > 1]", "id(//div)", "//div[normalize-space()]"}) {
    SCOPED_TRACE(expr);
    RuleWork work(limit);
    ExtractionBudget budget(work);
    Warnings warnings;
    EXPECT_EQ(extract_xpath(page, expr, std::nullopt, warnings, budget), Values{std::string(core::kExtractionCutMark)});
    EXPECT_TRUE(work.exhausted());
    EXPECT_TRUE(warnings.empty()) << warnings.front();
  }
  RuleWork work(limit);
  ExtractionBudget budget(work);
  Warnings warnings;
  EXPECT_EQ(extract_xpath(page, "//title", std::nullopt, warnings, budget), Values{"t"});
  EXPECT_EQ(extract_xpath(page, "count(//div[@id = 'x'])", std::nullopt, warnings, budget), Values{"0"});
  EXPECT_FALSE(work.exhausted());
}

// The work of an XPath rule that finished is taken from the page's bound:
// rules that each stay within it, but together pass it, are stopped where
// the page's work runs out, not given the whole bound each.
TEST(CustomRules, XPathRulesEachWithinThePagesWorkAreStoppedTogether) {
  using core::ExtractorKind;
  // Mostly text: the string of the whole document is about as long as the
  // page, so each rule's work is about twice the page beside its read.
  const std::string page = "<html><body><p>" + std::string(100000, 'w') + "</p></body></html>";
  const css::HtmlDocument doc(page);
  const std::string length = std::to_string(100000);
  // Room for one rule's read and work, and for the reads of all four.
  const std::uint64_t limit = 5 * page.size();
  std::vector<core::CustomExtractor> rules;
  for (const char* name : {"a", "b", "c", "d"}) {
    rules.push_back(extractor(name, ExtractorKind::x_path, "string-length(/html)"));
  }
  for (const core::CustomExtractor& rule : rules) {
    SCOPED_TRACE(rule.name + " alone");
    core::CrawlConfig config;
    config.custom_extractors = {rule};
    RuleWork work(limit);
    Warnings warnings;
    EXPECT_EQ(*run_custom_extractors(config, doc.document(), page, warnings, work).find(rule.name), Values{length});
    EXPECT_FALSE(work.stopped());
    // More than its read: the work is the engine's too.
    EXPECT_LT(work.left(), limit - 2 * page.size());
  }
  core::CrawlConfig config;
  config.custom_extractors = rules;
  RuleWork work(limit);
  Warnings warnings;
  const ExtractionOutcomes got = run_custom_extractors(config, doc.document(), page, warnings, work);
  EXPECT_EQ(*got.find("a"), Values{length});
  EXPECT_EQ(work.stopped(), "extractor b: stopped at the page's limit of " + std::to_string(limit) + " operations");
  const std::string mark(core::kExtractionCutMark);
  EXPECT_EQ(*got.find("b"), Values{mark});
  EXPECT_EQ(*got.find("d"), Values{mark});
}

// A rule that finds no work left after the engine's reader took its share
// does not run: a limit of 0 is no limit to the engine.
TEST(CustomRules, AnXPathRuleWithNothingLeftAfterTheReaderDoesNotRun) {
  const std::string page = "<html><body><p>x</p></body></html>";
  RuleWork work(page.size());
  ExtractionBudget budget(work);
  Warnings warnings;
  EXPECT_EQ(extract_xpath(page, "//p", std::nullopt, warnings, budget), Values{std::string(core::kExtractionCutMark)});
  EXPECT_TRUE(work.exhausted());
}

// A regular expression's search may read to the end of the page for each
// match it gives (`a[^<]*z|a` on a page of "a "): past the page's time
// its searches stop, the values end with the mark and the page says why.
TEST(CustomRules, ARegexPastThePagesTimeStops) {
  using core::ExtractorKind;
  core::CrawlConfig config;
  config.custom_extractors = {extractor("e", ExtractorKind::regex, "a[^<]*z|a")};
  const std::string page = "<p>a a a a</p>";
  const css::HtmlDocument doc(page);
  const std::string mark(core::kExtractionCutMark);
  RuleWork work(kMaxRuleWork, std::chrono::milliseconds(0));
  Warnings warnings;
  EXPECT_EQ(*run_custom_extractors(config, doc.document(), page, warnings, work).find("e"), Values{mark});
  EXPECT_EQ(work.stopped(), "extractor e: stopped at the page's time limit of 0 ms");

  RuleWork enough;
  EXPECT_EQ(*run_custom_extractors(config, doc.document(), page, warnings, enough).find("e"),
            (Values{"a", "a", "a", "a"}));
  EXPECT_FALSE(enough.stopped());
}

}  // namespace
}  // namespace quarnel::parse
