/*
 * Holds the demo's filters as one constant table and decides which simulated pages each of them
 * lists. On first use the table is turned into a shared read-only catalog of definitions, matching
 * rules and an id lookup, all indexed by table row. A page is tested either by a fixed condition
 * on its own fields or by a page class followed by a hash-based sample, so the answer depends on
 * nothing but the page and the row. Lookups by id, single tests and bulk counts all go through
 * that same test and therefore agree. Counting splits large page ranges over several threads,
 * which need no locks because each fills its own totals.
 */
#include "app/backend/demo/demo_filter_catalog.h"

#include <algorithm>
#include <string>
#include <thread>
#include <unordered_map>

namespace quarnel::app::demo {
namespace {

using analysis::FilterDef;
using analysis::FindingKind;
using analysis::FindingPriority;
using core::Tab;

// One row as written: its id, rate, the kind and priority letters (E, N, I;
// L, M, H), "" for a plain view and "k2" for a view of kind improvement,
// then the texts.
struct RowSource {
  // The tab's id, a dot and the filter's own name. tab_of cuts it at the dot, and matcher_of and
  // page_class_of look for the full id, so renaming a row can also change which pages it selects.
  std::string_view id;
  // Matches per 100,000 pages of the row's class: 4500 is about 4.5 %. 100000 takes the whole
  // class and 0 takes nothing. Rows with a matcher of their own never use it:
  // response_codes.success_2xx is decided by the page's status, not by its 86000.
  std::uint32_t rate;
  // Two letters make the row a finding: "EH" is an error of high priority, "NL" a notice of low
  // priority. Rows with "" or "k2" are views and not findings.
  std::string_view code;
  // Not unique, as several tabs have a "Missing" or an "All"; code that looks for a row has to use
  // the id.
  std::string_view label;
  std::string_view description;
  std::string_view fix;
};

// clang-format off
constexpr RowSource kRows[] = {
  {"internal.all", 100000, "", "All", "", ""},
  {"internal.html", 100000, "", "HTML", "", ""},
  {"internal.javascript", 100000, "", "JavaScript", "", ""},
  {"internal.css", 100000, "", "CSS", "", ""},
  {"internal.images", 100000, "", "Images", "", ""},
  {"internal.pdf", 100000, "", "PDF", "", ""},
  {"internal.other", 100000, "", "Other", "", ""},
  {"external.all", 100000, "", "All", "", ""},
  {"external.html", 62000, "", "HTML", "", ""},
  {"external.images", 18000, "", "Images", "", ""},
  {"external.other", 20000, "", "Other", "", ""},
  {"security.all", 100000, "", "All", "", ""},
  {"security.http_urls", 900, "EH", "HTTP URLs", "Internal URLs served over insecure HTTP.", "Serve every URL over HTTPS and 301 redirect HTTP to HTTPS."},
  {"security.mixed_content", 600, "EH", "Mixed content", "HTTPS pages that load resources over HTTP.", "Load every resource of an HTTPS page over HTTPS."},
  {"security.missing_hsts", 100000, "NM", "Missing HSTS header", "HTTPS pages without a Strict-Transport-Security header.", "Send Strict-Transport-Security on every HTTPS answer."},
  {"security.missing_csp", 100000, "NL", "Missing Content-Security-Policy", "Pages without a Content-Security-Policy header.", "Add a Content-Security-Policy that lists the allowed sources."},
  {"security.missing_x_content_type", 74000, "NL", "Missing X-Content-Type-Options", "Pages without X-Content-Type-Options: nosniff.", "Send X-Content-Type-Options: nosniff."},
  {"security.missing_x_frame", 71000, "NL", "Missing X-Frame-Options", "Pages that other sites may frame.", "Send X-Frame-Options or a frame-ancestors policy."},
  {"security.insecure_form", 300, "EH", "Insecure form", "Forms that submit over HTTP.", "Point every form action at an HTTPS address."},
  {"security.unsafe_cross_origin", 4200, "NL", "Unsafe cross-origin links", "Links with target=_blank and no rel=noopener.", "Add rel=\"noopener\" to links that open a new window."},
  {"response_codes.all", 100000, "", "All", "", ""},
  {"response_codes.blocked_robots", 1000, "NM", "Disallowed by robots.txt", "URLs the crawler was not allowed to fetch.", "Review robots.txt rules blocking important pages."},
  {"response_codes.no_response", 500, "EH", "No response", "URLs that gave no answer in time.", "Check the server and network for time-outs."},
  {"response_codes.success_2xx", 86000, "", "2xx success", "", ""},
  {"response_codes.redirection_3xx", 6500, "NM", "3xx redirects", "URLs that redirect elsewhere.", "Link straight to the final address."},
  {"response_codes.client_error_4xx", 4800, "EH", "4xx errors", "Broken URLs returning 4xx.", "Fix or redirect broken URLs and update links."},
  {"response_codes.server_error_5xx", 1200, "EH", "5xx errors", "URLs the server failed to answer.", "Find the server errors in its logs and fix them."},
  {"url.all", 100000, "", "All", "", ""},
  {"url.non_ascii", 500, "EM", "Non-ASCII characters", "URLs with characters outside ASCII.", "Use plain ASCII letters, digits and hyphens in URLs."},
  {"url.underscores", 2000, "NL", "Underscores", "URLs that separate words with underscores.", "Separate words in URLs with hyphens."},
  {"url.uppercase", 1500, "NM", "Uppercase", "URLs with capital letters.", "Use lower-case URLs and redirect the others."},
  {"url.multiple_slashes", 300, "EM", "Multiple slashes", "URLs with repeated slashes in the path.", "Remove the doubled slashes and redirect the old URLs."},
  {"url.repetitive_path", 400, "NL", "Repetitive path", "URLs whose path repeats a folder.", "Fix the relative links that build repeated folders."},
  {"url.contains_space", 200, "EM", "Contains a space", "URLs with spaces in them.", "Replace spaces in URLs with hyphens."},
  {"url.parameters", 5500, "NL", "Parameters", "URLs with query parameters.", "Keep parameters out of the URLs you want indexed."},
  {"url.over_115", 3000, "NL", "Over 115 characters", "URLs longer than 115 characters.", "Shorten long URLs."},
  {"url.internal_search", 700, "NM", "Internal search", "Internal search result URLs that were crawled.", "Keep internal search results out of the crawl with robots.txt."},
  {"page_titles.all", 100000, "", "All", "", ""},
  {"page_titles.missing", 3200, "EH", "Missing", "Pages without a <title>.", "Write a unique, descriptive title."},
  {"page_titles.duplicate", 7500, "EM", "Duplicate", "Pages that share their title with another page.", "Give every page its own title."},
  {"page_titles.over_60", 11000, "NM", "Over 60 characters", "Titles longer than 60 characters.", "Shorten the title to 60 characters."},
  {"page_titles.below_30", 5500, "IL", "Below 30 characters", "Titles shorter than 30 characters.", "Describe the page in a longer title."},
  {"page_titles.over_561px", 9500, "NM", "Over 561 pixels", "Titles too wide for a search result.", "Shorten the title so that it fits 561 pixels."},
  {"page_titles.below_200px", 5000, "IL", "Below 200 pixels", "Titles that fill little of a search result.", "Use the room of the search result for a fuller title."},
  {"page_titles.same_as_h1", 8000, "IL", "Same as H1", "Titles that repeat the H1 heading.", "Vary the title and the main heading."},
  {"page_titles.multiple", 400, "EM", "Multiple", "Pages with more than one <title>.", "Keep one title element per page."},
  {"meta_description.all", 100000, "", "All", "", ""},
  {"meta_description.missing", 9000, "EM", "Missing", "Pages without a meta description.", "Write a meta description that sums up the page."},
  {"meta_description.duplicate", 6000, "EM", "Duplicate", "Pages that share their meta description.", "Give every page its own description."},
  {"meta_description.over_155", 12000, "NL", "Over 155 characters", "Meta descriptions longer than 155 characters.", "Shorten the description to 155 characters."},
  {"meta_description.below_70", 6000, "IL", "Below 70 characters", "Meta descriptions shorter than 70 characters.", "Write a fuller description."},
  {"meta_description.over_985px", 10000, "NL", "Over 985 pixels", "Descriptions too wide for a search result.", "Shorten the description so that it fits 985 pixels."},
  {"meta_description.below_400px", 5500, "IL", "Below 400 pixels", "Descriptions that fill little of a search result.", "Use the room of the search result for a fuller description."},
  {"meta_description.multiple", 300, "EL", "Multiple", "Pages with more than one meta description.", "Keep one meta description per page."},
  {"meta_keywords.all", 100000, "", "All", "", ""},
  {"meta_keywords.missing", 82000, "k2", "Missing", "Pages without meta keywords.", "Meta keywords are ignored by search engines."},
  {"meta_keywords.duplicate", 4000, "NL", "Duplicate", "Pages that share their meta keywords.", "Remove meta keywords or make them page-specific."},
  {"meta_keywords.multiple", 200, "NL", "Multiple", "Pages with more than one meta keywords element.", "Keep at most one meta keywords element."},
  {"h1.all", 100000, "", "All", "", ""},
  {"h1.missing", 4000, "EH", "Missing", "Pages without an H1 heading.", "Give every page one H1 that names its subject."},
  {"h1.duplicate", 6000, "NM", "Duplicate", "Pages that share their H1 with another page.", "Give every page its own H1."},
  {"h1.over_70", 3500, "NL", "Over 70 characters", "H1 headings longer than 70 characters.", "Shorten the H1."},
  {"h1.multiple", 7000, "NL", "Multiple", "Pages with more than one H1.", "Keep one H1 and make the others H2."},
  {"h1.non_sequential", 9000, "NL", "Non-sequential", "Pages whose first heading is not the H1.", "Start the page's headings with the H1."},
  {"h2.all", 100000, "", "All", "", ""},
  {"h2.missing", 12000, "NL", "Missing", "Pages without an H2 heading.", "Structure longer pages with H2 headings."},
  {"h2.duplicate", 5000, "NL", "Duplicate", "Pages that share their H2 with another page.", "Write headings specific to the page."},
  {"h2.over_70", 2500, "NL", "Over 70 characters", "H2 headings longer than 70 characters.", "Shorten the H2."},
  {"h2.multiple", 55000, "k2", "Multiple", "", ""},
  {"h2.non_sequential", 6500, "NL", "Non-sequential", "Pages whose H2 comes before their H1.", "Order the headings by level."},
  {"content.all", 100000, "", "All", "", ""},
  {"content.exact_duplicates", 2500, "EM", "Exact duplicates", "Pages with the same text as another page.", "Merge the copies or point their canonical at one of them."},
  {"content.near_duplicates", 4500, "NM", "Near duplicates", "Pages whose text is almost that of another page.", "Make each page's text distinct or merge them."},
  {"content.keyword_cannibalization", 2000, "NM", "Keyword cannibalization", "Pages competing for the same main keyword.", "Give each page its own keyword or merge them."},
  {"content.low_content", 7500, "NM", "Low content", "Pages with little text.", "Add useful text to thin pages."},
  {"content.soft_404", 400, "EH", "Soft 404", "Pages that read like an error page but answer 200.", "Answer 404 for missing pages."},
  {"content.lorem_ipsum", 100, "EH", "Lorem ipsum", "Pages with placeholder text.", "Replace the placeholder text."},
  {"content.readability_difficult", 6000, "IL", "Difficult to read", "Pages whose text is hard to read.", "Use shorter sentences and plainer words."},
  {"content.spelling_errors", 5000, "NM", "Spelling errors", "Pages with misspelt words.", "Correct the misspelt words."},
  {"images.all", 100000, "", "All", "", ""},
  {"images.over_100kb", 22000, "NM", "Over 100 KB", "Images larger than 100 KB.", "Compress the image or serve a smaller size."},
  {"images.missing_alt", 15000, "EM", "Missing alt text", "Images with an empty alt text.", "Describe every meaningful image in its alt text."},
  {"images.missing_alt_attr", 6000, "EM", "Missing alt attribute", "Images without an alt attribute.", "Add an alt attribute to every image."},
  {"images.alt_over_100", 3000, "NL", "Alt text over 100 characters", "Alt texts longer than 100 characters.", "Shorten the alt text."},
  {"images.missing_size", 18000, "IL", "Missing size attributes", "Images without width and height.", "Give images their width and height to avoid layout shifts."},
  {"images.broken", 2000, "EH", "Broken images", "Images that answer with an error.", "Fix or replace the broken image addresses."},
  {"canonicals.all", 100000, "", "All", "", ""},
  {"canonicals.contains", 91000, "k2", "Contains canonical", "", ""},
  {"canonicals.self_referencing", 80000, "k2", "Self-referencing", "", ""},
  {"canonicals.canonicalised", 6000, "NM", "Canonicalised", "Pages whose canonical points to another URL.", "Link to the canonical URL instead."},
  {"canonicals.missing", 9000, "EM", "Missing", "Pages without a canonical link.", "Add a self-referencing canonical link."},
  {"canonicals.multiple", 300, "EH", "Multiple", "Pages with more than one canonical link.", "Keep one canonical link per page."},
  {"canonicals.non_indexable", 500, "EH", "Non-indexable canonical", "Canonicals that point to non-indexable URLs.", "Point canonicals at indexable pages."},
  {"canonicals.relative", 1200, "NL", "Relative URL", "Canonical links written as relative URLs.", "Write canonical links as absolute URLs."},
  {"canonicals.chain", 250, "EM", "Canonical chain", "Canonicals that point to a page with another canonical.", "Point every canonical straight at the final page."},
  {"directives.all", 100000, "", "All", "", ""},
  {"directives.index", 92000, "k2", "Index", "", ""},
  {"directives.noindex", 4500, "NM", "Noindex", "Pages that ask not to be indexed.", "Remove noindex from pages that should rank."},
  {"directives.nofollow", 1000, "NL", "Nofollow", "Pages that ask not to follow their links.", "Remove nofollow unless the links must not be followed."},
  {"directives.none", 100, "NL", "None", "Pages with the robots directive none.", "Remove none from pages that should be found."},
  {"directives.x_robots", 1500, "k2", "X-Robots-Tag", "", ""},
  {"directives.outside_head", 300, "EM", "Outside head", "Robots meta elements outside the head.", "Move the robots meta element into the head."},
  {"hreflang.all", 100000, "", "All", "", ""},
  {"hreflang.contains", 14000, "k2", "Contains hreflang", "", ""},
  {"hreflang.non_200", 400, "EH", "Non-200 alternates", "Hreflang alternates that do not answer 200.", "Point hreflang at pages that answer 200."},
  {"hreflang.missing_return", 900, "EH", "Missing return links", "Alternates that do not link back.", "Add the return hreflang link on every alternate."},
  {"hreflang.inconsistent_language", 300, "NM", "Inconsistent language", "Alternates whose language differs from their page.", "Match the hreflang code to the page's language."},
  {"hreflang.missing_self", 700, "NM", "Missing self reference", "Hreflang sets without the page itself.", "List the page itself in its hreflang set."},
  {"hreflang.incorrect_codes", 150, "EM", "Incorrect codes", "Hreflang values that are not language codes.", "Use ISO language and region codes."},
  {"hreflang.missing_xdefault", 5000, "IL", "Missing x-default", "Hreflang sets without x-default.", "Add an x-default alternate."},
  {"javascript.all", 100000, "", "All", "", ""},
  {"javascript.pages_with_errors", 600, "EH", "Pages with JavaScript errors", "Pages whose scripts threw errors.", "Fix the errors the browser console shows."},
  {"javascript.pages_with_warnings", 1800, "NL", "Pages with JavaScript warnings", "Pages whose scripts logged warnings.", "Review the warnings in the browser console."},
  {"javascript.content_only_rendered", 900, "NM", "Content only in rendered HTML", "Pages whose text appears only after scripts run.", "Serve the main content in the HTML."},
  {"javascript.links_only_rendered", 500, "NM", "Links only in rendered HTML", "Pages whose links appear only after scripts run.", "Put important links in the HTML."},
  {"javascript.blocked_resources", 250, "EM", "Blocked resources", "Scripts and styles robots.txt blocks.", "Allow the resources that pages need to render."},
  {"links.all", 100000, "", "All", "", ""},
  {"links.no_internal_outlinks", 600, "NM", "No internal outlinks", "Pages that link to no other page of the site.", "Link to related pages."},
  {"links.high_external", 300, "NL", "Many external outlinks", "Pages with many links to other sites.", "Keep outside links to those that help the reader."},
  {"links.high_internal", 1200, "NL", "Many internal outlinks", "Pages with very many internal links.", "Link to fewer, more relevant pages."},
  {"links.nofollow_inlinks_only", 800, "NM", "Only nofollow inlinks", "Pages that are linked only with nofollow.", "Link to the page with a followed link."},
  {"links.orphan", 1800, "EM", "Orphan pages", "Pages no crawled page links to.", "Link to the page from a related page."},
  {"links.non_descriptive_anchor", 7500, "IL", "Non-descriptive anchor text", "Links with anchors such as click here.", "Say in the anchor where the link leads."},
  {"links.high_crawl_depth", 6500, "NM", "High crawl depth", "Pages five or more clicks from the start page.", "Link to deep pages from higher up."},
  {"links.internal_link_opportunities", 5000, "IL", "Internal link opportunities", "Keyword mentioned elsewhere without a link.", "Link the mention to the page."},
  {"amp.all", 100000, "", "All", "", ""},
  {"amp.non_200", 200, "EH", "Non-200 AMP", "AMP pages that do not answer 200.", "Fix the AMP page or remove the amphtml link."},
  {"amp.missing_canonical", 150, "EM", "Missing canonical", "AMP pages without a canonical link.", "Point the AMP page's canonical at the main page."},
  {"structured_data.all", 100000, "", "All", "", ""},
  {"structured_data.contains", 41000, "k2", "Contains structured data", "", ""},
  {"structured_data.missing", 59000, "IL", "Missing", "No structured data.", "Add JSON-LD markup."},
  {"structured_data.validation_errors", 1500, "EH", "Validation errors", "Structured data with errors.", "Fix the required properties the validator names."},
  {"structured_data.validation_warnings", 4000, "NM", "Validation warnings", "Structured data with warnings.", "Add the recommended properties."},
  {"structured_data.parse_errors", 300, "EH", "Parse errors", "JSON-LD blocks that do not parse.", "Fix the JSON syntax of the block."},
  {"social.all", 100000, "", "All", "", ""},
  {"social.og_missing", 14000, "IL", "Open Graph missing", "Pages without Open Graph tags.", "Add og:title, og:type and og:image."},
  {"social.og_image_missing", 17000, "IL", "og:image missing", "Pages without an og:image.", "Add an og:image for shared links."},
  {"social.twitter_missing", 22000, "IL", "Twitter card missing", "Pages without a twitter:card.", "Add a twitter:card tag."},
  {"sitemaps.all", 100000, "", "All", "", ""},
  {"sitemaps.in_sitemap", 78000, "k2", "In sitemap", "", ""},
  {"sitemaps.not_in_sitemap", 22000, "NM", "Not in sitemap", "Indexable pages missing from the sitemap.", "List every indexable page in the sitemap."},
  {"sitemaps.orphan", 1500, "EM", "Orphan sitemap URLs", "Sitemap URLs no page links to.", "Link to the page or drop it from the sitemap."},
  {"sitemaps.non_indexable", 700, "EH", "Non-indexable in sitemap", "Sitemap URLs that are not indexable.", "List only indexable pages in the sitemap."},
  {"sitemaps.error_urls", 900, "NL", "Error URLs in sitemap", "Sitemap URLs that answer with an error.", "Remove broken URLs from the sitemap."},
  {"mobile.all", 100000, "", "All", "", ""},
  {"mobile.missing_viewport", 800, "EH", "Missing viewport", "Pages without a viewport meta element.", "Add <meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">."},
  {"mobile.target_size", 5000, "NL", "Small tap targets", "Links and buttons too small to tap.", "Make tap targets at least 24 pixels."},
  {"performance.all", 100000, "", "All", "", ""},
  {"performance.not_measured", 3000, "", "Not measured", "", ""},
  {"performance.lcp_poor", 4000, "EH", "LCP poor", "Largest contentful paint above 4 seconds.", "Speed up the largest element: image size, server time, render-blocking code."},
  {"performance.lcp_needs_improvement", 9000, "NM", "LCP needs improvement", "Largest contentful paint between 2.5 and 4 seconds.", "Load the largest element sooner."},
  {"performance.cls_poor", 2500, "EH", "CLS poor", "Layout shift above 0.25.", "Reserve room for images, ads and late content."},
  {"performance.cls_needs_improvement", 6000, "NM", "CLS needs improvement", "Layout shift between 0.1 and 0.25.", "Give late content a fixed place."},
  {"performance.tbt_poor", 3000, "EH", "TBT poor", "Main thread blocked for over 600 ms.", "Split long scripts and defer what is not needed."},
  {"performance.tbt_needs_improvement", 7000, "NM", "TBT needs improvement", "Main thread blocked for 200 to 600 ms.", "Trim the work scripts do at load."},
  {"performance.fcp_slow", 5000, "NM", "Slow first paint", "First contentful paint above 1.8 seconds.", "Send less render-blocking CSS and script."},
  {"performance.page_weight_large", 4000, "NM", "Large page weight", "Pages that transfer more than 3 MB.", "Compress and trim what the page loads."},
  {"performance.too_many_requests", 3500, "NL", "Too many requests", "Pages that make over 100 requests.", "Bundle or drop resources."},
  {"accessibility.all", 100000, "", "All", "", ""},
  {"accessibility.lang_missing", 2500, "EM", "Missing lang", "Pages whose html element has no lang.", "Set lang on the html element."},
  {"accessibility.contrast", 9000, "NM", "Low contrast", "Text with too little contrast.", "Raise the contrast of text and background."},
  {"accessibility.form_labels", 1800, "EM", "Unlabelled form fields", "Form fields without a label.", "Give every form field a label."},
  {"accessibility.link_name", 3800, "EM", "Links without a name", "Links with no text a screen reader can read.", "Give every link text or an aria-label."},
  {"validation.all", 100000, "", "All", "", ""},
  {"validation.invalid_head", 500, "EM", "Invalid head elements", "Body elements inside the head.", "Move body elements out of the head."},
  {"validation.multiple_head", 100, "EM", "Multiple head elements", "Pages with more than one head.", "Keep one head element."},
  {"validation.body_over_15mb", 5, "EH", "HTML over 15 MB", "Pages whose HTML exceeds 15 MB.", "Make the page smaller; crawlers stop reading at 15 MB."},
  {"custom_search.all", 100000, "", "All", "", ""},
  {"custom_search.contains", 11000, "k2", "Contains", "", ""},
  {"custom_search.not_contains", 89000, "k2", "Does not contain", "", ""},
  {"custom_extraction.all", 100000, "", "All", "", ""},
  {"custom_js.all", 100000, "", "All", "", ""},
  {"geo.all", 100000, "", "All", "", ""},
  {"geo.no_toc", 62000, "IL", "No table of contents", "Long pages without in-page anchors.", "Add a table of contents to long pages."},
  {"geo.few_h2", 44000, "IL", "Few H2 headings", "Long pages with few H2 headings.", "Break long text into sections."},
  {"geo.stale_date", 38000, "IL", "Stale date", "Pages not updated for over a year.", "Review and date the page again."},
  {"geo.has_tables", 21000, "", "Has tables", "", ""},
  {"geo.has_lists", 47000, "", "Has lists", "", ""},
  {"geo.llms_txt_missing", 100, "IL", "No /llms.txt", "No /llms.txt.", "Publish /llms.txt."},
  {"geo.ai_bots_blocked", 100, "NM", "AI bots blocked", "robots.txt blocks AI crawlers.", "Allow the AI crawlers you want to reach your pages."},
  {"logs.all", 0, "", "All", "", ""},
};
// clang-format on
static_assert(std::size(kRows) == kDemoFilterCount);

// Tab ids in the order of the Tab numbers.
constexpr std::string_view kTabIds[] = {
    "internal",   "external",        "security",  "response_codes",  "url",     "page_titles",
    "meta_description", "meta_keywords", "h1",    "h2",              "content", "images",
    "canonicals", "directives",      "hreflang",  "javascript",      "links",   "amp",
    "structured_data", "social",     "sitemaps",  "mobile",          "accessibility", "validation",
    "custom_search", "custom_extraction", "custom_js", "performance", "geo",   "logs"};

// The tab comes from the id alone, so the order of the rows in the table does not matter here.
Tab tab_of(std::string_view id) {
  // "page_titles.missing" gives "page_titles". An id without a dot is used whole, because find
  // then returns npos and substr takes everything.
  const std::string_view tab = id.substr(0, id.find('.'));
  for (std::size_t i = 0; i < std::size(kTabIds); ++i) {
    // The position in the list becomes the enum value: "page_titles" stands at index 5 and gives
    // Tab number 5. The list therefore has to follow the order of the enum exactly; a tab inserted
    // in one place only would shift all those after it.
    if (kTabIds[i] == tab) return static_cast<Tab>(i);
  }
  // A prefix missing from the list ends up under the internal tab without an error, so a new tab
  // needs its entry in kTabIds before its rows are added.
  return Tab::internal;
}

// Picks the fixed test for the few filters that a page's own fields can answer exactly. The number
// is the case label in rule_matches, so the two have to be changed together.
std::uint8_t matcher_of(std::string_view id) {
  struct Special {
    std::string_view id;
    std::uint8_t matcher;
  };
  // response_codes.blocked_robots and .no_response select the pages that
  // really were blocked or gave no answer, as the two fixed tests 7 and 8
  // exist for: a sample of answered pages under those filters would
  // contradict the pages' own status.
  static constexpr Special kSpecial[] = {
      {"internal.all", 1},         {"internal.html", 2},       {"external.html", 3},
      {"external.images", 4},      {"external.other", 5},      {"response_codes.all", 6},
      {"response_codes.blocked_robots", 7}, {"response_codes.no_response", 8},
      {"response_codes.success_2xx", 9},    {"response_codes.redirection_3xx", 10},
      {"response_codes.client_error_4xx", 11}, {"response_codes.server_error_5xx", 12},
      {"images.broken", 13},       {"links.high_crawl_depth", 14}, {"security.http_urls", 15}};
  // A plain search is enough, as it runs once per row while the catalog is built and not for each
  // page.
  for (const Special& s : kSpecial) {
    if (s.id == id) return s.matcher;
  }
  // 0 has no case in rule_matches, which sends the row on to its class and rate.
  return 0;
}

// Names the group of pages a row draws from, as a case number of in_class. It matters only for
// rows whose matcher is 0, since a fixed test returns before the class is looked at.
std::uint8_t page_class_of(std::string_view id) {
  struct Special {
    std::string_view id;
    std::uint8_t page_class;
  };
  // Exceptions to the prefix rules below. internal.css, for example, would otherwise fall to the
  // default class of HTML pages and show no stylesheet, and javascript.blocked_resources draws
  // from pages of every type.
  static constexpr Special kSpecial[] = {
      {"internal.all", 7},  {"internal.javascript", 10}, {"internal.css", 9}, {"internal.images", 2},
      {"internal.pdf", 11}, {"internal.other", 12},      {"security.all", 7}, {"security.http_urls", 7},
      {"url.all", 7},       {"javascript.blocked_resources", 0}, {"logs.all", 0}};
  // Full ids go first, so an entry in the table wins over the prefix rules and the default.
  for (const Special& s : kSpecial) {
    if (s.id == id) return s.page_class;
  }
  // External rows use the class of pages outside the site. external.all has no matcher, so this
  // class and its rate of 100000 are what make it list every external page.
  if (id.starts_with("external.")) return 8;
  if (id.starts_with("response_codes.")) return 0;
  // Rows of the images tab are about internal image files, not about the pages that show them.
  // images.broken gets this class too but is decided by matcher 13.
  if (id.starts_with("images.")) return 2;
  // The default for checks of page content such as titles, headings or canonicals: internal HTML
  // pages that answered 200, since an error page or a redirect should not be listed for a missing
  // title.
  return 1;
}

// The table in the form the rest of the program reads. Entry i of defs and of rules both belong to
// row i of kRows, and positions leads from an id to that i; whoever changes one has to keep all
// three in step.
struct Catalog {
  std::vector<FilterDef> defs;
  std::vector<DemoFilterRule> rules;
  // The keys are views of the string literals in kRows, which live as long as the program, so they
  // stay valid without copies.
  std::unordered_map<std::string_view, std::size_t> positions;
};

const Catalog& catalog() {
  // A local static is built on the first call, and the language makes other threads wait until it
  // is complete. That matters because counting threads may be the first to ask. Afterwards it is
  // only read, so no lock is needed.
  static const Catalog built = [] {
    Catalog c;
    c.defs.reserve(kDemoFilterCount);
    c.rules.reserve(kDemoFilterCount);
    // One pass in table order keeps definitions, rules and positions on the same index.
    for (std::size_t i = 0; i < kDemoFilterCount; ++i) {
      const RowSource& row = kRows[i];
      // Begins as an error of low priority. A row with an empty code keeps these values, so kind
      // and priority tell something only where is_finding is set.
      FilterDef def{row.id, row.label, row.description, row.fix, tab_of(row.id),
                    FindingKind::error, FindingPriority::low, false};
      // Has to come before the length test, since "k2" has two characters as well. Read as letters
      // it would become a finding, and the view would be counted among the site's problems.
      if (row.code == "k2") {
        def.kind = FindingKind::improvement;
      } else if (row.code.size() == 2) {
        def.is_finding = true;
        // Any first letter other than E and N means improvement, and any second letter other than
        // H and M means low: "IL" gives an improvement of low priority.
        def.kind = row.code[0] == 'E' ? FindingKind::error : row.code[0] == 'N' ? FindingKind::notice
                                                                                 : FindingKind::improvement;
        def.priority = row.code[1] == 'H' ? FindingPriority::high : row.code[1] == 'M' ? FindingPriority::medium
                                                                                       : FindingPriority::low;
      }
      c.defs.push_back(def);
      // Matcher and class are worked out once here, so testing a page compares numbers and never
      // ids.
      c.rules.push_back({row.rate, matcher_of(row.id), page_class_of(row.id)});
      // emplace does not replace an existing key, so if an id were listed twice, lookups would
      // find the first of its rows.
      c.positions.emplace(row.id, i);
    }
    return c;
  }();
  return built;
}

// The coarse test ahead of the sample: whether a page is of the kind the row is about at all.
bool in_class(const DemoPage& p, std::uint8_t page_class) {
  const bool internal_html = p.internal && p.is_html();
  switch (page_class) {
    // Class 0 lets every page through, external ones and those without an answer included.
    case 0: return true;
    // The only type class that also asks for status 200; the image, stylesheet, script and
    // document classes take a file whatever it answered, and rule_matches adds the status test
    // where it is needed.
    case 1: return internal_html && p.status == 200;
    case 2: return p.internal && p.resource_type == DemoType::image;
    case 3: return p.internal && p.status >= 300 && p.status <= 399;
    case 4: return p.internal && p.status >= 400 && p.status <= 499;
    case 5: return p.internal && p.status >= 500 && p.status <= 599;
    case 6: return p.internal && p.status >= 400;
    case 7: return p.internal;
    case 8: return !p.internal;
    case 9: return p.internal && p.resource_type == DemoType::css;
    case 10: return p.internal && p.resource_type == DemoType::js;
    case 11: return p.internal && p.resource_type == DemoType::pdf;
    // Depends on the numbering of DemoType: every type from 5 upwards counts as "other". A new
    // type placed before that point would move the limit and change what internal.other lists.
    case 12: return p.internal && static_cast<std::uint8_t>(p.resource_type) >= 5;
    // A class number without a case matches no page.
    default: return false;
  }
}

// Decides in two stages. Matchers 1 to 15 answer from the page's fields and return at once;
// everything else has to pass the class, then the rate. `row` is the position in the table and
// feeds the hash, so it must be the position the rule was taken from.
bool rule_matches(const DemoPage& p, std::uint64_t row, const DemoFilterRule& rule) {
  switch (rule.matcher) {
    case 1:
    case 6: return p.internal;
    // Takes internal HTML of any status, unlike class 1, so pages with errors show up in the HTML
    // view too.
    case 2: return p.internal && p.is_html();
    case 3: return !p.internal && p.is_html();
    case 4: return !p.internal && p.resource_type == DemoType::image;
    // Whatever external.html and external.images leave over, so each external page is in exactly
    // one of the three.
    case 5: return !p.internal && !p.is_html() && p.resource_type != DemoType::image;
    case 7: return p.internal && p.blocked_by_robots;
    // Excludes pages blocked by robots.txt, which case 7 lists, so one URL is never both blocked
    // and without an answer.
    case 8: return p.internal && p.status == 0 && !p.blocked_by_robots;
    case 9: return p.internal && p.status >= 200 && p.status <= 299;
    case 10: return p.internal && p.status >= 300 && p.status <= 399;
    // The status decides here and not a sample, so the filter shows exactly the pages whose own
    // status is 4xx.
    case 11: return p.internal && p.status >= 400 && p.status <= 499;
    case 12: return p.internal && p.status >= 500 && p.status <= 599;
    case 13: return p.internal && p.resource_type == DemoType::image && p.status >= 400;
    // Five clicks or more, as the row's description says, and only for HTML pages that answered
    // 200.
    case 14: return p.internal && p.is_html() && p.status == 200 && p.depth >= 5;
    // Nine of every 1000 hash values, the same share as the row's rate of 900 in 100,000. The test
    // uses the page's hash alone, so it does not depend on where the row stands in the table.
    case 15: return p.internal && (p.hash >> 7) % 1000 < 9;
    default: break;
  }
  if (!in_class(p, rule.page_class)) return false;
  // Comes before the status test below, so a view of a whole class also keeps its failed files:
  // internal.css lists a stylesheet that answered 404.
  if (rule.rate > 99999) return true;
  switch (rule.page_class) {
    case 1:
    case 2:
    case 9:
    case 10:
    case 11:
    case 12:
      // A sampled finding describes the content of a file, so the file must have been delivered.
      // Without this, an image that answered 404 could be listed as missing its alt text.
      if (p.status != 200) return false;
      break;
    default: break;
  }
  // Mixing in the row gives each filter a sample of its own; with the page's hash alone, the pages
  // of a rare filter would all turn up in every more frequent one. The + 1 keeps row 0 from
  // multiplying to zero. Inserting a row in the table changes the samples of the rows after it.
  const std::uint64_t y = mix64(((row + 1) * 0xD6E8FEB86659FD93ULL) ^ p.hash);
  // For page_titles.missing, with a rate of 3200, remainders 0 to 3199 match and 3200 does not,
  // which is about 3.2 % of the class. With a rate of 0, as for logs.all, no remainder is small
  // enough.
  return y % 100000 < rule.rate;
}

// Adds the matches of pages first to end - 1 to `counts`, which must already have one entry per
// rule. It adds and does not reset, so the caller supplies zeros.
void count_serial(std::uint64_t first, std::uint64_t end, std::vector<std::uint64_t>& counts) {
  const auto rules = demo_filter_rules();
  for (std::uint64_t n = first; n < end; ++n) {
    // Each page is made once and then tested against all rules, instead of being made again for
    // every filter.
    const DemoPage page = demo_page(n);
    for (std::size_t row = 0; row < rules.size(); ++row) {
      if (rule_matches(page, row, rules[row])) ++counts[row];
    }
  }
}

}  // namespace

// The spans point into the static catalog and stay valid for the rest of the program. Both have
// table order, so one index fits either of them.
std::span<const FilterDef> demo_filter_definitions() { return catalog().defs; }
std::span<const DemoFilterRule> demo_filter_rules() { return catalog().rules; }

// The position found here is the `row` that demo_filter_matches expects and the index into the
// result of count_filter_matches.
std::optional<std::size_t> demo_filter_position(std::string_view id) {
  const auto& positions = catalog().positions;
  const auto it = positions.find(id);
  if (it == positions.end()) return std::nullopt;
  return it->second;
}

const FilterDef* find_demo_filter(std::string_view id) {
  const auto position = demo_filter_position(id);
  // Null for an unknown id, which callers have to check. Otherwise the pointer leads into the
  // catalog, which never changes after it is built, so it may be kept.
  return position ? &catalog().defs[*position] : nullptr;
}

bool demo_filter_matches(const DemoPage& page, std::uint64_t row) {
  const auto rules = demo_filter_rules();
  // The range is tested first, so a row beyond the table simply matches nothing and is never read.
  return row < rules.size() && rule_matches(page, row, rules[row]);
}

bool demo_filter_matches_id(const DemoPage& page, std::string_view id) {
  // Looks the id up on each call. A loop over many pages does better to fetch the position once
  // and call demo_filter_matches.
  const auto position = demo_filter_position(id);
  return position && demo_filter_matches(page, *position);
}

// Counts the pages first to end - 1 for every filter at once and returns the totals in table
// order. The call blocks until all of them are counted.
std::vector<std::uint64_t> count_filter_matches(std::uint64_t first, std::uint64_t end) {
  std::vector<std::uint64_t> counts(kDemoFilterCount, 0);
  // Comes before the subtraction, which is unsigned: with end below first it would wrap to a huge
  // span. An empty range gives all zeros.
  if (end <= first) return counts;
  const std::uint64_t span = end - first;
  // Below 40,000 pages the calling thread does the work itself, and no threads are started.
  if (span < 40000) {
    count_serial(first, end, counts);
    return counts;
  }
  constexpr std::uint64_t kWorkers = 8;
  // Rounded up so that no page is left over: 40,001 pages give chunks of 5001, seven full ones and
  // a last one of 4994.
  const std::uint64_t chunk = (span + kWorkers - 1) / kWorkers;
  // One set of totals per worker, so no two threads write to the same counter. All sets exist
  // before the first thread starts and the outer vector never grows, so the references the workers
  // hold stay good.
  std::vector<std::vector<std::uint64_t>> parts(kWorkers, std::vector<std::uint64_t>(kDemoFilterCount, 0));
  {
    // The inner block is there for its end: the destructor of each jthread joins it, so all totals
    // are complete before they are added up. Declared after `parts`, the workers are also gone
    // before the memory they write to.
    std::vector<std::jthread> workers;
    for (std::uint64_t w = 0; w < kWorkers; ++w) {
      const std::uint64_t from = first + w * chunk;
      const std::uint64_t to = std::min(end, from + chunk);
      // Rounding up can use the range before the last worker: 9 pages in chunks of 2 would need
      // only five. Spans as large as those that get here fill all eight, so this matters if the
      // limit above is lowered.
      if (from >= to) break;
      // The bounds are copied because they change with each turn of the loop; the reference is
      // bound to this worker's own totals.
      workers.emplace_back([from, to, &part = parts[w]] { count_serial(from, to, part); });
    }
  }
  // The chunks do not overlap and addition has no order, so the sums equal those of a single pass
  // over the range.
  for (const auto& part : parts) {
    for (std::size_t row = 0; row < kDemoFilterCount; ++row) counts[row] += part[row];
  }
  return counts;
}

}  // namespace quarnel::app::demo
