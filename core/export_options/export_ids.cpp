/*
 * Gives tabs, bulk exports and reports their English labels and their JSON keys. Labels come from
 * the tables here and keys from the JsonEnum name lists, and both follow the numeric value of the
 * enum, so an enum, its names and its labels must keep the same order. A label is for display and
 * can repeat; reading JSON goes by the key.
 */
#include "core/export_options/export_ids.h"

namespace quarnel::core {
namespace {

// A new tab needs its label at the same position. With the size fixed at 30, too many labels do
// not compile, but too few leave empty ones at the end.
constexpr std::array<std::string_view, 30> kTabLabels = {
    "Internal",     "External",         "Security",      "HTTP status",    "URL",
    "Titles",       "Meta description", "Meta keywords", "H1",             "H2",
    "Content",      "Images",           "Canonicals",    "Robots rules",   "Hreflang",
    "JavaScript",   "Links",            "AMP",           "Structured data", "Social",
    "Sitemaps",     "Mobile",           "Accessibility", "HTML structure", "Text finder",
    "Extractors",   "Page scripts",     "Performance",   "AI readiness",   "Bot hits"};

// link_graph and all_outlinks share the label of the first two entries, so a label cannot be
// turned back into an id.
constexpr std::array<std::string_view, 23> kBulkLabels = {
    "Link graph (every link)",
    "Link graph (every link)",
    "Anchor text inventory",
    "Outbound external links",
    "Broken links",
    "Link opportunities",
    "Nofollowed links",
    "Image inventory",
    "Images without alt (with source pages)",
    "Redirect hops",
    "Response headers",
    "Response headers (one column each)",
    "Cookies",
    "Findings",
    "Imported data",
    "Bot hits",
    "Inlinks",
    "Outlinks",
    "Saved HTML",
    "Rendered HTML",
    "Extracted text",
    "Markdown copy",
    "Screenshots"};

constexpr std::array<std::string_view, 27> kReportLabels = {
    "Crawl summary",
    "Redirect map",
    "Redirect hops",
    "Redirect then canonical paths",
    "Redirects ending in errors",
    "Canonical hops",
    "Canonicals to non-indexable URLs",
    "Hreflang: every tag",
    "Hreflang: broken targets",
    "Hreflang: targets not linked",
    "Hreflang: missing return tags",
    "Hreflang: return tag language mismatch",
    "Hreflang: return tag to non-canonical URL",
    "Hreflang: return tag to noindex URL",
    "Hreflang: invalid language or region code",
    "Hreflang: same language listed twice",
    "Hreflang: no self-referencing tag",
    "Hreflang: on non-canonical page",
    "Hreflang: no x-default",
    "Mixed content",
    "Snippet lengths",
    "Orphan Pages",
    "Structured Data",
    "Browser console messages",
    "Response header inventory",
    "Cookie inventory",
    "How this URL was found"};

}  // namespace

std::string_view tab_key(Tab tab) {
  const auto index = static_cast<std::size_t>(tab);
  // A number past the last name, 30 or more, gives an empty key and does not reach enum_name.
  return index < json::JsonEnum<Tab>::names.size() ? json::enum_name(tab) : std::string_view();
}
std::string_view bulk_export_key(BulkExportId id) {
  return json::enum_name(id);
}
std::string_view report_key(ReportId id) {
  return json::enum_name(id);
}

std::string_view tab_label(Tab tab) {
  // Needs a declared Tab, as the index is not checked. Tab::response_codes is 3 and gives "HTTP
  // status".
  return kTabLabels[static_cast<std::size_t>(tab)];
}
std::string_view bulk_export_label(BulkExportId id) {
  return kBulkLabels[static_cast<std::size_t>(id)];
}
std::string_view report_label(ReportId id) {
  return kReportLabels[static_cast<std::size_t>(id)];
}

}  // namespace quarnel::core
