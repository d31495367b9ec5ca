#include "analysis/rules/rule_cases.h"

namespace quarnel::analysis {
namespace {

using testing::RuleCase;

core::Bytes bytes_of(std::string_view text) { return core::Bytes(text.begin(), text.end()); }

std::string words(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += "word ";
  return out;
}

// A page rendered in the browser whose raw and rendered documents agree.
core::PageRecord rendered_page() {
  core::PageRecord page = testing::html_page("https://example.com/a");
  const std::string html =
      "<html><head><title>Shop Home</title><meta name=\"description\" content=\"All widgets\">"
      "<link rel=\"canonical\" href=\"https://example.com/a\"></head><body><h1>Widgets</h1>" +
      words(100) + "</body></html>";
  page.fetch.body = bytes_of(html);
  page.fetch.rendered_html = html;
  page.data->titles = {"Shop Home"};
  page.data->meta_descriptions = {"All widgets"};
  page.data->canonicals = {"https://example.com/a"};
  page.data->h1 = {"Widgets"};
  return page;
}

testing::PageEdit raw(std::string html) {
  return [html](core::PageRecord& p, core::CrawlConfig&) { p.fetch.body = bytes_of(html); };
}

TEST(JavascriptRules, CompareTheRawAndTheRenderedDocument) {
  const std::vector<RuleCase> cases = {
      {"the same", nullptr, {}},
      {"not rendered: only the first three rules",
       [](auto& p, auto&) {
         p.fetch.rendered_html.reset();
         p.fetch.body = bytes_of("<title>Other</title>");
         p.fetch.console_log = {"  Error: x is not defined"};
       },
       {{"javascript.pages_with_js_errors", "  Error: x is not defined"}}},
      {"hashbang URL", [](auto& p, auto&) { p.url = "https://example.com/#!/a"; },
       {{"javascript.old_ajax_crawling", {}}}},
      {"the fragment meta tag",
       [](auto& p, auto&) {
         p.fetch.body = bytes_of("<meta name=\"fragment\" content=\"!\"><title>Shop Home</title><h1>Widgets</h1>" +
                                 words(100) + "<link rel=canonical href=https://example.com/a>" +
                                 "<meta name=description content='All widgets'>");
       },
       {{"javascript.old_ajax_crawling", {}}}},
      {"console lines",
       [](auto& p, auto&) {
         p.fetch.console_log = {"[ERROR] a", "warning: uncaught promise", "info: errors none", "error b",
                                "Error c", "error d"};
       },
       {{"javascript.pages_with_js_errors", "[ERROR] a, warning: uncaught promise, error b (+2 more)"}}},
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
      {"canonical added and title, description and H1 added",
       raw("<p>" + words(100) + "</p><link rel=canonical href=''>"),
       {{"javascript.canonical_only_in_rendered", "https://example.com/a"},
        {"javascript.title_only_in_rendered", "Shop Home"},
        {"javascript.description_only_in_rendered", "All widgets"},
        {"javascript.h1_only_in_rendered", "Widgets"}}},
      {"changed by scripts",
       raw("<title>Shop   Home</title><title>x</title><meta name=description content='Old'><h1>Old &amp; <b>new</b></h1>"
           "<link rel=canonical href='/a#top'><link rel=canonical href='/z'>" + words(100)),
       {{"javascript.canonical_mismatch", "/a#top -> https://example.com/a"},
        {"javascript.description_updated_by_js", "Old -> All widgets"},
        {"javascript.h1_updated_by_js", "Old & new -> Widgets"}}},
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
         p.data->titles = {" "};
         p.fetch.body = bytes_of("<h1>Widgets</h1><link rel=canonical href=https://example.com/a>"
                                 "<meta name=description content='All widgets'>" + words(100));
       },
       {}},
      {"a robots meta tag inside a script string counts",
       [](auto& p, auto&) {
         std::string body(p.fetch.body.begin(), p.fetch.body.end());
         body += "<script>var s = '<meta name=\"robots\" content=\"noindex\">';</script>";
         p.fetch.body = bytes_of(body);
       },
       {{"javascript.noindex_only_in_original", {}}}},
  };
  testing::expect_cases(cases, {"javascript."}, rendered_page());
}

}  // namespace
}  // namespace quarnel::analysis
