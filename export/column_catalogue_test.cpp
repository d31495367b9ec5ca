/*
 * Checks the cells that the column catalogue makes from one URL record. Most tests go through
 * `cell`, which turns a built-in id into its catalogue index, builds that column and asks
 * cell_value for its cell; columns made at export time have no catalogue id and go through
 * row_cells. Records start out from `page` and are then edited field by field. Several tests keep
 * changing the same record, so an expectation depends on the edits above it and lines cannot be
 * reordered freely. A recurring point is the difference between an Empty cell (nothing known) and
 * a 0 or false (known to be none).
 */
#include "export/column_catalogue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quarnel::exporting {
namespace {

// An unknown id is reported as a failure here and then yields an Empty cell, so the missing index
// is never dereferenced. Without that report, a misspelt id would pass every is_empty()
// expectation.
Cell cell(std::string_view id, const core::PageRecord& r, const ExportContext& context = {}) {
  const auto index = builtin_column_index(id);
  EXPECT_TRUE(index.has_value()) << id;
  return index ? cell_value(builtin_column(*index), r, context) : Cell();
}

// An internal HTML page that answered 200. Its page data is emplaced but blank, so tests may write
// through r.data-> at once; those about URLs without parsed content reset it themselves.
core::PageRecord page(const std::string& url) {
  core::PageRecord r;
  r.url = url;
  r.is_internal = true;
  r.resource_type = core::ResourceType::html;
  r.fetch.url = url;
  r.fetch.status = 200;
  r.data.emplace();
  return r;
}

TEST(ColumnCatalogue, HasItsEntriesOnce) {
  // Duplicate ids collapse in the set, so its size reaches the column count only when every id is
  // distinct.
  std::set<std::string_view> ids;
  std::size_t numeric = 0;
  for (std::size_t i = 0; i < kBuiltinColumnCount; ++i) {
    ids.insert(builtin_column_info(i).id);
    // The flag adds 0 or 1, giving the number of numeric columns. Adding a numeric column or
    // changing a flag means changing the expected total below.
    numeric += builtin_column_info(i).numeric;
  }
  EXPECT_EQ(ids.size(), kBuiltinColumnCount);
  EXPECT_EQ(numeric, 63u);
  EXPECT_EQ(builtin_column(0), (Column{"address", "URL", source::Builtin{0}, false}));
  EXPECT_EQ(builtin_column(40).label, "rel=\"next\"");
  // The index inside the source must equal the entry's position, because that index is what the
  // cell lookup goes by.
  EXPECT_EQ(builtin_column(145), (Column{"list_occurrences", "Lists", source::Builtin{145}, true}));
  // Hreflang numbers count from 1 in ids and labels but from 0 in the source, so number 2 reads
  // entry 1.
  EXPECT_EQ(hreflang_url_column(2), (Column{"hreflang_2_url", "Hreflang 2 URL", source::HreflangUrl{1}, false}));
}

TEST(CellValue, AUrlWithoutAResponse) {
  core::PageRecord r = page("https://a.test/gone");
  // Status 0, a fetch error and no page data together describe a URL that never answered.
  r.data.reset();
  r.fetch.status = 0;
  r.fetch.error = core::FetchError{core::FetchErrorKind::dns, "no such host"};
  r.in_sitemap = true;
  ExportContext context;
  context.finding_counts[r.url] = 2;
  EXPECT_EQ(cell("status_code", r), Cell::Int(0));
  // The text comes from the kind of error; the message "no such host" does not appear in it.
  EXPECT_EQ(cell("status", r), Cell::Text("DNS Lookup Failed"));
  // Every column is computed, also those without an expectation, so one that reads absent page
  // data without checking would show up here. The 8-bit counter ends the loop only while the
  // catalogue has at most 255 entries.
  for (std::uint8_t i = 0; i < kBuiltinColumnCount; ++i) {
    const std::string_view id = builtin_column_info(i).id;
    const Cell c = cell_value(builtin_column(i), r, context);
    if (id == "in_sitemap") {
      EXPECT_EQ(c, Cell::Bool(true));
    } else if (id == "blocked_by_robots") {
      EXPECT_EQ(c, Cell::Bool(false));
    } else if (id == "issues") {
      EXPECT_EQ(c, Cell::Int(2));
    }
    // These must be Empty and not 0 or false: without a response there is nothing measured, and a
    // zero would read as a result.
    if (id == "title_1" || id == "word_count" || id == "lcp_ms" || id == "response_time" ||
        id == "index_noindex") {
      EXPECT_TRUE(c.is_empty()) << id;
    }
  }
}

TEST(CellValue, TitlesAndHeadingsByPosition) {
  core::PageRecord r = page("https://a.test/");
  // The second title has 15 characters but 16 bytes in UTF-8, since ä takes two; the length
  // expected below is the character count.
  r.data->titles = {"First", "Zweiter Titel ä"};
  EXPECT_EQ(cell("title_1", r), Cell::Text("First"));
  EXPECT_EQ(cell("title_1_length", r), Cell::Int(5));
  EXPECT_EQ(cell("title_2", r), Cell::Text("Zweiter Titel ä"));
  EXPECT_EQ(cell("title_2_length", r), Cell::Int(15));
  EXPECT_EQ(cell("title_occurrences", r), Cell::Int(2));
  // Without titles the text and its length are Empty, while the number of occurrences is a known
  // 0.
  core::PageRecord none = page("https://a.test/");
  EXPECT_TRUE(cell("title_1", none).is_empty());
  EXPECT_TRUE(cell("title_1_length", none).is_empty());
  EXPECT_EQ(cell("title_occurrences", none), Cell::Int(0));
}

TEST(CellValue, HeaderColumnsWithoutPageData) {
  core::PageRecord pdf = page("https://a.test/a.pdf");
  // A PDF has no page data, so these columns have to take their values from the response headers
  // alone.
  pdf.data.reset();
  pdf.fetch.headers = {{"X-Robots-Tag", "noindex"}, {"Last-Modified", "Sun, 06 Nov 1994 08:49:37 GMT"}};
  EXPECT_EQ(cell("x_robots_tag_1", pdf), Cell::Text("noindex"));
  EXPECT_EQ(cell("last_modified", pdf), Cell::Text("Sun, 06 Nov 1994 08:49:37 GMT"));
  // The response carries one X-Robots-Tag header, so the second position has nothing to show.
  EXPECT_TRUE(cell("x_robots_tag_2", pdf).is_empty());
}

TEST(CellValue, NumbersRoundedPerColumn) {
  core::PageRecord r = page("https://a.test/");
  struct Case {
    double score;
    const char* band;
  };
  // A band includes its lower bound: 60 is still "Standard" and 59.99 already the band below; 30
  // is "Difficult" and 29.9 is not. NaN compares false with every bound and is expected in the
  // lowest band.
  for (const Case& c : {Case{90, "Very Easy"}, Case{59.99, "Fairly Difficult"}, Case{60, "Standard"},
                        Case{30, "Difficult"}, Case{29.9, "Very Difficult"}, Case{NAN, "Very Difficult"}}) {
    r.readability = c.score;
    EXPECT_EQ(cell("readability", r), Cell::Text(c.band)) << c.score;
  }
  // One decimal, with halves rounded away from zero: 65.25 is exact in binary, so rounding half to
  // even would give 65.2.
  r.readability = 65.25;
  EXPECT_EQ(cell("flesch", r), Cell::Float(65.3));
  // 10 words in 3 sentences are 3.33, shown as 3.3. With no sentences there is no average, so the
  // cell is Empty and nothing is divided by zero.
  r.data->word_count = 10;
  r.data->sentence_count = 3;
  EXPECT_EQ(cell("avg_words_per_sentence", r), Cell::Float(3.3));
  r.data->sentence_count = 0;
  EXPECT_TRUE(cell("avg_words_per_sentence", r).is_empty());
  // 1234 of 5000 is 24.68 percent, so this column keeps two decimals where the averages above keep
  // one.
  r.data->body_text_len = 1234;
  r.data->html_len = 5000;
  EXPECT_EQ(cell("text_ratio", r), Cell::Float(24.68));
  r.data->html_len = 0;
  EXPECT_TRUE(cell("text_ratio", r).is_empty());
  // The record holds milliseconds and the column shows seconds: 1500 becomes 1.5.
  r.fetch.response_ms = 1500;
  EXPECT_EQ(cell("response_time", r), Cell::Float(1.5));
  r.fetch.response_ms = 0;
  r.fetch.status = 0;
  EXPECT_TRUE(cell("response_time", r).is_empty());
  // One URL out of 3 is 33.3333 percent, kept to four decimals. The default context has a total of
  // 0, for which the share is Empty.
  ExportContext context;
  context.total = 3;
  EXPECT_EQ(cell("pct_total", r, context), Cell::Float(33.3333));
  EXPECT_TRUE(cell("pct_total", r).is_empty());
  r.link_score = 0.12345;
  EXPECT_EQ(cell("link_score", r), Cell::Float(0.123));
}

// "Closest match (%)" is a percentage with one decimal, never the fraction.
TEST(CellValue, ClosestMatchIsAPercentage) {
  core::PageRecord r = page("https://a.test/");
  // No similarity recorded gives an Empty cell, whereas a recorded 0.0 below is shown as 0.
  EXPECT_TRUE(cell("closest_similarity", r).is_empty());
  struct Case {
    double similarity;
    double shown;
  };
  // 0.859375 times 100 is 85.9375, which rounds to 85.9; the scaling has to come before the
  // rounding, or the decimal would be lost.
  for (const Case& c : {Case{0.922, 92.2}, Case{0.859375, 85.9}, Case{1.0, 100.0}, Case{0.0, 0.0}}) {
    r.near_duplicate_similarity = c.similarity;
    EXPECT_EQ(cell("closest_similarity", r), Cell::Float(c.shown)) << c.similarity;
  }
}

// Microdata and RDFa types show the short names the Types column shows.
TEST(CellValue, StructuredTypesInOneForm) {
  core::PageRecord r = page("https://a.test/");
  // The http and https forms of Person shorten to the same name and are listed once, and the slash
  // after Offer is dropped. Three entries thus give two names, in order of first appearance.
  r.data->structured.microdata_types = {"https://schema.org/Person", "http://schema.org/Person",
                                        "https://schema.org/Offer/"};
  // The "schema:" prefix is cut off, and a name without a prefix stays as it is.
  r.data->structured.rdfa_types = {"schema:Product", "Organization"};
  r.data->structured.types = {"Person", "Offer", "Product", "Organization"};
  EXPECT_EQ(cell("sd_types", r), Cell::Text("Person; Offer; Product; Organization"));
  EXPECT_EQ(cell("sd_microdata", r), Cell::Text("Person; Offer"));
  EXPECT_EQ(cell("sd_rdfa", r), Cell::Text("Product; Organization"));
  r.data->structured = {};
  EXPECT_TRUE(cell("sd_microdata", r).is_empty());
}

TEST(CellValue, UrlChecks) {
  struct Case {
    const char* url;
    const char* id;
    bool expected;
  };
  // Escapes are judged by what they decode to: %C3%A9 is é and not ASCII, %7e is a plain tilde. A
  // path segment that returns later, as in /a/b/a, counts as repetitive even when not adjacent. An
  // underscore in the query or an upper-case letter in the host does not count.
  const Case cases[] = {
      {"https://a.test/caf%C3%A9", "url_non_ascii", true},
      {"https://a.test/caf%7e", "url_non_ascii", false},
      {"https://a.test/a/b/a", "url_repetitive_path", true},
      {"https://a.test/a/b/c", "url_repetitive_path", false},
      {"https://a.test/a//b", "url_multiple_slashes", true},
      {"https://a.test/a_b?x=1", "url_underscores", true},
      {"https://a.test/a_b?x=1", "url_parameters", true},
      {"https://a.test/ab?x_y", "url_underscores", false},
      {"https://a.test/Ab", "url_uppercase", true},
      {"https://a.test/%C3%89", "url_uppercase", true},  // the percent-encoded form counts
      {"https://A.test/ab", "url_uppercase", false},
      {"https://a.test/a%20b", "url_spaces", true},
  };
  for (const Case& c : cases) EXPECT_EQ(cell(c.id, page(c.url)), Cell::Bool(c.expected)) << c.url << " " << c.id;
  EXPECT_EQ(cell("protocol", page("http://a.test/")), Cell::Text("HTTP"));
  // 8 characters of scheme, 6 of host, the slash and é make 16; counted in UTF-8 bytes it would be
  // 17.
  EXPECT_EQ(cell("url_length", page("https://a.test/é")), Cell::Int(16));
}

TEST(CellValue, LinksSocialTagsAndCanonicals) {
  core::PageRecord r = page("https://a.test/");
  auto link = [](const char* to, core::LinkKind kind) {
    core::Link l;
    l.from = "https://a.test/";
    l.to = to;
    l.kind = kind;
    return l;
  };
  // Only the image counts as insecure: the hyperlink is also plain HTTP but is not loaded with the
  // page, and the next link uses HTTPS.
  r.data->links = {link("http://cdn.test/i.png", core::LinkKind::image),
                   link("http://a.test/page", core::LinkKind::hyperlink),
                   link("https://a.test/2", core::LinkKind::next)};
  EXPECT_EQ(cell("insecure_resources", r), Cell::Int(1));
  EXPECT_EQ(cell("rel_next_1", r), Cell::Text("https://a.test/2"));
  EXPECT_TRUE(cell("rel_prev_1", r).is_empty());
  // Only the record's own URL changes here; fetch.url stays HTTPS. The cell turns Empty and not 0,
  // as the question applies to HTTPS pages alone.
  core::PageRecord plain = r;
  plain.url = "http://a.test/";
  EXPECT_TRUE(cell("insecure_resources", plain).is_empty());

  // A tag that is present with an empty value gives the same Empty cell as an absent one. The Open
  // Graph tag is found although its key is written in mixed case.
  r.data->twitter.insert_or_assign("twitter:title", "");
  r.data->og.insert_or_assign("OG:Title", "Shop");
  EXPECT_TRUE(cell("twitter_title", r).is_empty());
  EXPECT_EQ(cell("og_title", r), Cell::Text("Shop"));

  // The missing final slash makes this a different URL: the comparison does not add it to the
  // canonical.
  r.data->canonicals = {"https://a.test"};
  EXPECT_EQ(cell("canonical_status", r), Cell::Text("Other URL"));
  r.data->canonicals = {"https://a.test/"};
  EXPECT_EQ(cell("canonical_status", r), Cell::Text("Self"));
  // Having no canonical is itself a verdict for the status column, but leaves nothing to call
  // relative or absolute.
  r.data->canonicals = {};
  EXPECT_EQ(cell("canonical_status", r), Cell::Text("Missing"));
  EXPECT_TRUE(cell("canonical_relative", r).is_empty());
}

// What lies past a cut may be the canonical or the viewport: a cut page that
// showed neither gets no "missing" verdict, while what it did show stands.
TEST(CellValue, ACutPageIsNotMissingWhatLiesPastTheCut) {
  struct Case {
    const char* name;
    bool cut;
    std::vector<std::string> canonicals;
    std::optional<std::string> viewport;
    Cell canonical_status;
    Cell viewport_missing;
  };
  // An empty canonical and a viewport of one space count as not shown, so the cut page with both
  // still gets no verdict.
  const Case cases[] = {
      {"whole, none", false, {}, std::nullopt, Cell::Text("Missing"), Cell::Bool(true)},
      {"cut, none", true, {}, std::nullopt, Cell(), Cell()},
      {"cut, blank viewport", true, {""}, std::string(" "), Cell(), Cell()},
      {"cut, both before the cut", true, {"https://a.test/"}, std::string("width=device-width"), Cell::Text("Self"),
       Cell::Bool(false)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    core::PageRecord r = page("https://a.test/");
    if (c.cut) r.data->size_cut_at = 4096;
    r.data->canonicals = c.canonicals;
    r.data->viewport = c.viewport;
    EXPECT_EQ(cell("canonical_status", r), c.canonical_status);
    EXPECT_EQ(cell("viewport_missing", r), c.viewport_missing);
  }
  // A page cut for its nesting depth is treated like one cut for its size.
  core::PageRecord nested = page("https://a.test/");
  nested.data->nesting_cut_at = 100;
  EXPECT_TRUE(cell("viewport_missing", nested).is_empty());
}

TEST(CellValue, RedirectsConsoleAndAccessibility) {
  // The relative Location is resolved against the page's URL, so the cell holds an absolute
  // address.
  core::PageRecord moved = page("https://a.test/old");
  moved.fetch.status = 301;
  moved.fetch.headers = {{"Location", "/new"}};
  EXPECT_EQ(cell("redirect_uri", moved), Cell::Text("https://a.test/new"));
  EXPECT_EQ(cell("redirect_type", moved), Cell::Text("HTTP Redirect"));
  // The target shown is the absolute one in meta_refresh, not the raw "/there" kept in the
  // content. The page answered 200, so the type has to come from the tag.
  core::PageRecord refresh = page("https://a.test/r");
  refresh.data->meta_refresh = "https://a.test/there";
  refresh.data->meta_refresh_content = "0; url=/there";
  EXPECT_EQ(cell("redirect_uri", refresh), Cell::Text("https://a.test/there"));
  EXPECT_EQ(cell("redirect_type", refresh), Cell::Text("Meta Refresh"));
  EXPECT_TRUE(cell("redirect_type", page("https://a.test/")).is_empty());

  core::PageRecord r = page("https://a.test/");
  // Four of the five lines count: leading blanks, brackets and letter case do not matter, and
  // "Uncaught" counts further into a line too. The bare "warning" is left out.
  r.fetch.console_log = {"  Error: x", "[ERROR] y", "exception z", "log: Uncaught thing", "warning"};
  EXPECT_EQ(cell("console_messages", r), Cell::Int(5));
  EXPECT_EQ(cell("console_errors", r), Cell::Int(4));
  // As the renderer writes them: an uncaught exception and an unhandled
  // rejection count, a plain warning does not.
  r.fetch.console_log = {"[exception] TypeError: x", "[error] boom", "[warning] uncaught promise",
                         "[warning] deprecated"};
  EXPECT_EQ(cell("console_errors", r), Cell::Int(3));
  r.axe_violations.resize(2);
  // The impact is matched whatever its case, so "Critical" counts. The rules column lists every
  // violation, including the serious one.
  r.axe_violations[0].id = "image-alt";
  r.axe_violations[0].impact = "Critical";
  r.axe_violations[1].id = "label";
  r.axe_violations[1].impact = "serious";
  EXPECT_EQ(cell("axe_critical", r), Cell::Int(1));
  EXPECT_EQ(cell("axe_rules", r), Cell::Text("image-alt; label"));
  // Measurements exist but hold no LCP value, so the profile is shown while that metric stays
  // Empty.
  r.perf.emplace();
  r.perf->throttled = true;
  EXPECT_EQ(cell("performance_profile", r), Cell::Text("Mobile (CPU 4x slower, Slow 4G)"));
  EXPECT_TRUE(cell("lcp_ms", r).is_empty());
}

// A record read back holds no rendered HTML: in a crawl that rendered its
// pages, a parsed page whose render did not fail counts as rendered, its
// parsed HTML being its rendered document.
TEST(CellValue, RenderedPagesOfARecordReadBack) {
  // A null edit leaves the record as it is. Rendered HTML that is present wins over the crawl's
  // flag and gives its own size, 99; otherwise the size falls back to the parsed length, 1234. A
  // failed render is a known false, while an unparsed page gets no answer at all.
  const struct {
    const char* name;
    bool pages_rendered;
    std::function<void(core::PageRecord&)> edit;
    Cell rendered;
    Cell size;
  } cases[] = {
      {"read back", true, nullptr, Cell::Bool(true), Cell::Int(1234)},
      {"with its rendered HTML", false, [](auto& r) { r.fetch.rendered_html = std::string(99, 'x'); },
       Cell::Bool(true), Cell::Int(99)},
      {"render failed", true, [](auto& r) { r.fetch.console_log = {"[quarnel] rendering failed: network: x"}; },
       Cell::Bool(false), Cell()},
      {"a crawl that rendered nothing", false, nullptr, Cell::Bool(false), Cell()},
      {"not parsed", true, [](auto& r) { r.data.reset(); }, Cell(), Cell()},
  };
  for (const auto& c : cases) {
    ExportContext context;
    context.pages_rendered = c.pages_rendered;
    core::PageRecord r = page("https://a.test/");
    // Set before the edit runs, because the last case drops the page data this writes to.
    r.data->html_len = 1234;
    if (c.edit) c.edit(r);
    EXPECT_EQ(cell("rendered", r, context), c.rendered) << c.name;
    EXPECT_EQ(cell("rendered_size", r, context), c.size) << c.name;
  }
}

TEST(CellValue, ColumnsMadeAtExportTime) {
  core::PageRecord r = page("https://a.test/");
  r.data->hreflang.resize(1);
  r.data->hreflang[0].lang = "de";
  r.data->hreflang[0].url = "https://a.test/de";
  r.data->custom_search.insert_or_assign("promo", true);
  r.data->custom_extraction.insert_or_assign("sku", std::vector<std::string>{"A1", "B2"});
  r.data->custom_js.insert_or_assign("price", "12");
  ExportContext context;
  // A plug-in value carries a number and its text. The column's numeric flag picks one, which is
  // why the same key appears twice below, as 12.5 and as "12.5".
  context.plugin_values["p"]["score"][r.url] = ValueCell{true, 12.5, "12.5"};
  context.imported[r.url][{"ga", "sessions"}] = ValueCell{true, 7, "7"};
  // The third column asks for a second hreflang entry the page lacks, and "none" for a script that
  // left no value; both must still occupy their place with an Empty cell.
  const std::vector<Column> columns = {
      hreflang_lang_column(1),
      hreflang_url_column(1),
      hreflang_lang_column(2),
      {"custom_search:promo", "promo", source::SearchHit{"promo"}, false},
      {"custom_extraction:sku", "sku", source::ExtractedValues{"sku"}, false},
      {"custom_js:price", "price", source::ScriptValue{"price"}, false},
      {"custom_js:none", "none", source::ScriptValue{"none"}, false},
      {"p:score", "Score", source::PluginValue{"p", "score"}, true},
      {"p:score", "Score", source::PluginValue{"p", "score"}, false},
      {"ga:sessions", "sessions", source::ImportedValue{"ga", "sessions"}, true},
  };
  EXPECT_EQ(row_cells(columns, r, context),
            (Row{Cell::Text("de"), Cell::Text("https://a.test/de"), Cell(), Cell::Bool(true),
                 Cell::Text("A1 | B2"), Cell::Text("12"), Cell(), Cell::Float(12.5), Cell::Text("12.5"),
                 Cell::Float(7)}));
  // A cut page's search without a verdict says so; one with its verdict
  // keeps it.
  const std::vector<Column> searches = {{"custom_search:promo", "promo", source::SearchHit{"promo"}, false},
                                        {"custom_search:late", "late", source::SearchHit{"late"}, false}};
  EXPECT_EQ(row_cells(searches, r, context), (Row{Cell::Bool(true), Cell()}));
  r.data->size_cut_at = 1000;
  EXPECT_EQ(row_cells(searches, r, context), (Row{Cell::Bool(true), Cell::Text("cut")}));
  r.data.reset();
  const Row without = row_cells(columns, r, context);
  EXPECT_EQ(without.size(), columns.size());
  // The first seven columns read page data and go Empty without it, and the row keeps its full
  // width. Plug-in and imported values are looked up by URL in the context, so they are not part
  // of this check.
  for (std::size_t i = 0; i < 7; ++i) EXPECT_TRUE(without[i].is_empty()) << i;
}

}  // namespace
}  // namespace quarnel::exporting
