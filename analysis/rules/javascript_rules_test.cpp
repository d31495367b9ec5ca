/*
 * Tests the javascript.* findings by editing one base page, on which the raw body, the rendered
 * HTML and the parsed data agree, and naming the findings the edit must bring. The raw side is
 * read from fetch.body, the rendered words from fetch.rendered_html, and the rendered title,
 * description, H1 and canonical from page.data, so an edit has to keep the sides it does not test
 * in step. No edit is undone, so the expectations hold only when a case starts from an unedited
 * base page. The second test repeats the comparison with bodies that are not UTF-8.
 */
#include "analysis/rules/rule_cases.h"

namespace quarnel::analysis {
namespace {

using testing::RuleCase;

// A std::string passed here keeps its full length, zero bytes included, which the UTF-16 bodies
// below depend on.
core::Bytes bytes_of(std::string_view text) { return core::Bytes(text.begin(), text.end()); }

// Gives an exact word count. The trailing blank keeps the last word apart from text appended after
// it, so calls in a row add up.
std::string words(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += "word ";
  return out;
}

// A page rendered in the browser whose raw and rendered documents agree.
core::PageRecord rendered_page() {
  core::PageRecord page = testing::html_page("https://example.com/a");
  // The text counts as 103 words: two in the title, one in the H1 and the 100 of words(100). The
  // limits in the cases below are worked out from that number.
  const std::string html =
      "<html><head><title>Shop Home</title><meta name=\"description\" content=\"All widgets\">"
      "<link rel=\"canonical\" href=\"https://example.com/a\"></head><body><h1>Widgets</h1>" +
      words(100) + "</body></html>";
  page.fetch.body = bytes_of(html);
  page.fetch.rendered_html = html;
  // Repeats by hand what the HTML above says. A title, description, canonical or H1 changed there
  // must be changed here too, or the unedited page would have findings of its own.
  page.data->titles = {"Shop Home"};
  page.data->meta_descriptions = {"All widgets"};
  page.data->canonicals = {"https://example.com/a"};
  page.data->h1 = {"Widgets"};
  return page;
}

// Replaces only the server's body, so a difference from the base values shows up as something a
// script did. The text is captured by value because the edit runs after the argument is gone.
testing::PageEdit raw(std::string html) {
  return [html](core::PageRecord& p, core::CrawlConfig&) { p.fetch.body = bytes_of(html); };
}

TEST(JavascriptRules, CompareTheRawAndTheRenderedDocument) {
  const std::vector<RuleCase> cases = {
      {"the same", nullptr, {}},
      {"not rendered: only the first three rules",
       [](auto& p, auto&) {
         // Without a rendered document there is nothing to compare: the raw title "Other" differs
         // from "Shop Home" in page.data, yet no title finding is expected. The console line still
         // counts, leading blanks included.
         p.fetch.rendered_html.reset();
         p.fetch.body = bytes_of("<title>Other</title>");
         p.fetch.console_log = {"  Error: x is not defined"};
       },
       {{"javascript.pages_with_js_errors", "  Error: x is not defined"}}},
      {"hashbang URL", [](auto& p, auto&) { p.url = "https://example.com/#!/a"; },
       {{"javascript.old_ajax_crawling", {}}}},
      {"the fragment meta tag",
       [](auto& p, auto&) {
         // The body keeps the base title, H1, words, canonical and description, so the fragment
         // tag is the only difference. Values without quotes or in single quotes must be read too,
         // or more would be reported.
         p.fetch.body = bytes_of("<meta name=\"fragment\" content=\"!\"><title>Shop Home</title><h1>Widgets</h1>" +
                                 words(100) + "<link rel=canonical href=https://example.com/a>" +
                                 "<meta name=description content='All widgets'>");
       },
       {{"javascript.old_ajax_crawling", {}}}},
      {"console lines",
       [](auto& p, auto&) {
         // Five of the six lines count; "info: errors none" does not, although it contains the
         // letters of "error". The detail names the first three and folds the other two into "(+2
         // more)".
         p.fetch.console_log = {"[ERROR] a", "warning: uncaught promise", "info: errors none", "error b",
                                "Error c", "error d"};
       },
       {{"javascript.pages_with_js_errors", "[ERROR] a, warning: uncaught promise, error b (+2 more)"}}},
      {"an uncaught exception and an unhandled rejection are errors, a warning is not",
       [](auto& p, auto&) {
         p.fetch.console_log = {"[exception] TypeError: x", "[error] boom", "[warning] uncaught promise",
                                "[warning] deprecated"};
       },
       {{"javascript.pages_with_js_errors", "[exception] TypeError: x, [error] boom, [warning] uncaught promise"}}},
      {"a failed render: none of the scripts ran",
       [](auto& p, auto&) {
         p.fetch.rendered_html.reset();
         p.fetch.console_log = {"[quarnel] rendering failed: network: net::ERR_UNSAFE_PORT"};
       },
       {{"javascript.pages_with_js_errors", "[quarnel] rendering failed: network: net::ERR_UNSAFE_PORT"}}},
      {"links added by scripts",
       [](auto& p, auto&) {
         core::Link l;
         l.to = "https://example.com/b";
         l.in_rendered_only = true;
         p.data->links = {l};
       },
       {{"javascript.contains_js_links", {}}}},
      {"ten words more is not enough (113 is not over 103 x 1.1)", [](auto& p, auto&) { *p.fetch.rendered_html += words(10); }, {}},
      {"eleven words more",
       [](auto& p, auto&) { *p.fetch.rendered_html += words(11); },
       {{"javascript.contains_js_content", "103 raw words, 114 rendered words"}}},
      {"no raw words, nine rendered",
       [](auto& p, auto&) {
         // "<br>" has no words, so a ratio to the raw count alone would let a single rendered word
         // through; nine here and ten in the next case pin the lower bound. Title, description, H1
         // and canonical are reported although the new rendered HTML has none of them, because
         // they come from page.data.
         p.fetch.body = bytes_of("<br>");
         p.fetch.rendered_html = words(9);
       },
       {{"javascript.canonical_only_in_rendered", "https://example.com/a"},
        {"javascript.title_only_in_rendered", "Shop Home"},
        {"javascript.description_only_in_rendered", "All widgets"},
        {"javascript.h1_only_in_rendered", "Widgets"}}},
      {"no raw words, ten rendered",
       [](auto& p, auto&) {
         p.fetch.body = bytes_of("<br>");
         p.fetch.rendered_html = words(10);
       },
       {{"javascript.contains_js_content", "0 raw words, 10 rendered words"},
        {"javascript.canonical_only_in_rendered", "https://example.com/a"},
        {"javascript.title_only_in_rendered", "Shop Home"},
        {"javascript.description_only_in_rendered", "All widgets"},
        {"javascript.h1_only_in_rendered", "Widgets"}}},
      {"noindex in the raw robots only",
       raw("<meta name=\"ROBOTS\" content=\"NOINDEX,  Follow\"><title>Shop Home</title><h1>Widgets</h1>"
           "<link rel=\"Canonical Alternate\" href=\" https://example.com/a \">"
           "<meta name=\"description\" content=\"\"><meta name=\"description\" content=\"All widgets\">" +
           words(100)),
       {{"javascript.noindex_only_in_original", {}}}},
      {"none in the raw robots",
       raw("<meta name=googlebot content=none><title>Shop Home</title><h1>Widgets</h1>"
           "<link rel=canonical href=https://example.com/a><meta name=description content='All widgets'>" +
           words(100)),
       {{"javascript.noindex_only_in_original", {}}, {"javascript.nofollow_only_in_original", {}}}},
      {"the fetched noindex stands, the rendered document's directives say none",
       [](auto& p, auto&) {
         std::string body(p.fetch.body.begin(), p.fetch.body.end());
         p.fetch.body = bytes_of("<meta name=robots content='noindex, nofollow'>" + body);
         // The copy must be taken before the two calls below; afterwards it would hold noindex and
         // nofollow too. The page's own directives then hold both, and that must not hide the
         // findings.
         p.data->rendered_directives = p.data->directives;
         core::apply_robots_directive(p.data->directives, "noindex");
         core::apply_robots_directive(p.data->directives, "nofollow");
       },
       {{"javascript.noindex_only_in_original", {}}, {"javascript.nofollow_only_in_original", {}}}},
      {"canonical added and title, description and H1 added",
       raw("<p>" + words(100) + "</p><link rel=canonical href=''>"),
       {{"javascript.canonical_only_in_rendered", "https://example.com/a"},
        {"javascript.title_only_in_rendered", "Shop Home"},
        {"javascript.description_only_in_rendered", "All widgets"},
        {"javascript.h1_only_in_rendered", "Widgets"}}},
      {"changed by scripts",
       raw("<title>Shop   Home</title><title>x</title><meta name=description content='Old'><h1>Old &amp; <b>new</b></h1>"
           "<link rel=canonical href='/b#top'><link rel=canonical href='/z'>" + words(100)),
       {{"javascript.canonical_mismatch", "/b#top -> https://example.com/a"},
        {"javascript.description_updated_by_js", "Old -> All widgets"},
        {"javascript.h1_updated_by_js", "Old & new -> Widgets"}}},
      {"a relative raw canonical names the page the rendered one names",
       raw("<title>Shop Home</title><meta name=description content='All widgets'><h1>Widgets</h1>"
           "<link rel=canonical href='/a#top'>" + words(100)),
       {}},
      {"letter case counts for titles",
       [](auto& p, auto&) {
         p.fetch.body = bytes_of("<title>shop home</title>" + std::string(p.fetch.body.begin(), p.fetch.body.end()));
       },
       {{"javascript.title_updated_by_js", "shop home -> Shop Home"}}},
      {"blank rendered titles then Home",
       [](auto& p, auto&) { p.data->titles = {"", "  ", "Home"}; },
       {{"javascript.title_updated_by_js", "Shop Home -> Home"}}},
      {"no raw title and only blank rendered ones",
       [](auto& p, auto&) {
         // A blank title counts as no title: with none on the raw side either, it is neither added
         // nor changed.
         p.data->titles = {" "};
         p.fetch.body = bytes_of("<h1>Widgets</h1><link rel=canonical href=https://example.com/a>"
                                 "<meta name=description content='All widgets'>" + words(100));
       },
       {}},
      // Both documents are read as far as the page's parse reads them.
      {"rendered words past the page read limit do not count",
       [](auto& p, auto& c) {
         // The limit is taken before the words are added, so it ends exactly at the old document.
         // Read in full, the rendered side would have 153 words against 103 and raise
         // contains_js_content.
         c.max_page_bytes = p.fetch.rendered_html->size();
         *p.fetch.rendered_html += words(50);
       },
       {}},
      {"a fragment meta tag past the page read limit is not read",
       [](auto& p, auto& c) {
         // Fixed before the insert for the same reason: a limit taken later would cover the tag
         // and raise old_ajax_crawling.
         c.max_page_bytes = p.fetch.body.size();
         const std::string tag = "<meta name=\"fragment\" content=\"!\">";
         p.fetch.body.insert(p.fetch.body.end(), tag.begin(), tag.end());
       },
       {}},
      {"a robots meta tag inside a script string counts",
       [](auto& p, auto&) {
         std::string body(p.fetch.body.begin(), p.fetch.body.end());
         // An HTML parser would see only script text here; the expected noindex shows that the raw
         // robots tags are searched for without regard to script elements.
         body += "<script>var s = '<meta name=\"robots\" content=\"noindex\">';</script>";
         p.fetch.body = bytes_of(body);
       },
       {{"javascript.noindex_only_in_original", {}}}},
  };
  testing::expect_cases(cases, {"javascript."}, rendered_page());
}

// The same texts in the server's bytes and in the rendered (UTF-8) document:
// a page whose charset is not UTF-8 is not "changed by JavaScript".
TEST(JavascriptRules, TheRawDocumentIsReadInTheCharsetOfThePage) {
  // The literals are split where a hex escape is followed by a letter that is also a hex digit:
  // "\xDFe" would be read as one escape. The canonical has to be decoded before it is
  // percent-encoded, since the bare byte would give %DF and not the %C3%9F of the rendered one.
  const std::string cp1252_head =
      "<title>\x84Stra\xDF" "enbahn\x93: Fahrpreise</title>"
      "<meta name=\"description\" content=\"Fahrpreise f\xFC" "r Z\xFC" "rich\">"
      "<link rel=\"canonical\" href=\"/stra\xDF" "e\">";
  const std::string cp1252_body = "<h1>Stra\xDF" "enbahn</h1>" + words(100);
  const std::string sjis_head =
      "<title>\x93\x8C\x8B\x9E\x82\xCC\x98\x48\x96\xCA\x93\x64\x8E\xD4</title>"
      "<meta name=\"description\" content=\"\x89\x5E\x92\xC0\x82\xC6\x8E\x9E\x8D\x8F\x95\x5C\">"
      "<link rel=\"canonical\" href=\"https://example.com/a\">";
  const std::string sjis_body = "<h1>\x98\x48\x96\xCA\x93\x64\x8E\xD4</h1>" + words(100);
  // What the browser made of each page, in UTF-8.
  const auto rendered_as = [](std::string title, std::string description, std::string h1,
                              std::string canonical = "https://example.com/a") {
    // Captures copies because the strings passed in are gone when the edit runs. It fills only the
    // data and the rendered HTML, so a case sets the raw body itself.
    return [=](core::PageRecord& p) {
      p.data->titles = {title};
      p.data->canonicals = {canonical};
      p.data->meta_descriptions = {description};
      p.data->h1 = {h1};
      p.fetch.rendered_html = "<html><head><title>" + title + "</title></head><body><h1>" + h1 + "</h1>" +
                              words(100) + "</body></html>";
    };
  };
  // The parser resolves the canonical, written in the page's own charset.
  const auto german = rendered_as("\u201EStra\u00DF" "enbahn\u201C: Fahrpreise", "Fahrpreise f\u00FC" "r Z\u00FC" "rich",
                                  "Stra\u00DF" "enbahn", "https://example.com/stra%C3%9Fe");
  const auto japanese = rendered_as("\u6771\u4EAC\u306E\u8DEF\u9762\u96FB\u8ECA",
                                    "\u904B\u8CC3\u3068\u6642\u523B\u8868", "\u8DEF\u9762\u96FB\u8ECA");
  // A UTF-16 page keeps no ASCII byte beside another: read as UTF-8 it has
  // no robots meta tag, no title and no canonical at all.
  const auto utf16 = [](const std::string& ascii) {
    // FF FE is the little-endian byte-order mark, so the low byte comes first: "<" becomes 3C 00.
    // The fixed zero high byte makes this right for ASCII input only.
    std::string out = "\xFF\xFE";
    for (char c : ascii) {
      out += c;
      out += '\0';
    }
    return out;
  };
  // This head has no description, which is why both UTF-16 cases clear the rendered ones;
  // otherwise description_only_in_rendered would be raised.
  const std::string utf16_head =
      "<title>Shop Home</title><link rel=canonical href=https://example.com/a><h1>Widgets</h1>" + words(100);
  const std::vector<RuleCase> cases = {
      {"windows-1252 by the header",
       [&](auto& p, auto&) {
         p.fetch.content_type = "text/html; charset=windows-1252";
         p.fetch.body = bytes_of("<html><head>" + cp1252_head + "</head><body>" + cp1252_body + "</body></html>");
         german(p);
       },
       {}},
      {"windows-1252 by a meta element only",
       [&](auto& p, auto&) {
         // The header names no charset, so only the meta element can tell how to read the body.
         p.fetch.content_type = "text/html";
         p.fetch.body = bytes_of("<html><head><meta charset=\"windows-1252\">" + cp1252_head + "</head><body>" +
                                 cp1252_body + "</body></html>");
         german(p);
       },
       {}},
      {"Shift_JIS by the header",
       [&](auto& p, auto&) {
         p.fetch.content_type = "text/html; charset=Shift_JIS";
         p.fetch.body = bytes_of("<html><head>" + sjis_head + "</head><body>" + sjis_body + "</body></html>");
         japanese(p);
       },
       {}},
      {"Shift_JIS: a trail byte that spells the fragment meta tag is no such tag",
       [&](auto& p, auto&) {
         p.fetch.content_type = "text/html; charset=Shift_JIS";
         // In Shift_JIS 81 is a lead byte and takes the "n" after it as its second half, leaving
         // only "ame=". A search over the undecoded bytes would find the whole name="fragment" and
         // raise old_ajax_crawling.
         p.fetch.body = bytes_of("<html><head>" + sjis_head + "</head><body>" + sjis_body +
                                 "<p>\x81name=\"fragment\"</p></body></html>");
         japanese(p);
       },
       {}},
      {"a title a script did change is named in both charsets right",
       [&](auto& p, auto&) {
         p.fetch.content_type = "text/html; charset=windows-1252";
         p.fetch.body = bytes_of("<html><head>" + cp1252_head + "</head><body>" + cp1252_body + "</body></html>");
         german(p);
         // Must follow german(p), which sets the unchanged title. The expected detail is UTF-8 on
         // both sides of the arrow, so the raw title has to be decoded before it is shown.
         p.data->titles = {"Fahrpreise"};
       },
       {{"javascript.title_updated_by_js", "\u201EStra\u00DF" "enbahn\u201C: Fahrpreise -> Fahrpreise"}}},
      {"UTF-16 by its byte-order mark: the raw robots tag is read",
       [&](auto& p, auto&) {
         p.fetch.content_type = "text/html";
         p.fetch.body = bytes_of(utf16("<meta name=robots content=noindex>" + utf16_head));
         p.data->meta_descriptions.clear();
       },
       {{"javascript.noindex_only_in_original", {}}}},
      {"UTF-16: the fragment meta tag of the old AJAX scheme is read",
       [&](auto& p, auto&) {
         p.fetch.content_type = "text/html";
         p.fetch.body = bytes_of(utf16("<meta name=\"fragment\" content=\"!\">" + utf16_head));
         p.data->meta_descriptions.clear();
       },
       {{"javascript.old_ajax_crawling", {}}}},
  };
  testing::expect_cases(cases, {"javascript."}, rendered_page());
}

}  // namespace
}  // namespace quarnel::analysis
