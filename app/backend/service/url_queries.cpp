// What the crawl screen asks about one URL: its record, links, HTML,
// duplicates, phrases, keyword grade, search-result preview and the detail
// panel. None of these reports a failure: an empty or absent answer stands
// for a missing crawl, a missing URL and a service error alike.
#include <unordered_set>

#include "app/backend/service/service_backend_impl.h"
#include "app/ui/plugin_text.h"
#include "core/json/json.h"
#include "crawler/scope.h"
#include "parse/charset.h"
#include "store/url_grid.h"
#include "store/crawl_file_access.h"

namespace quarnel::app {
namespace {

// The two link lists pass this as their row limit and return the rows alone, without a total. The
// detail panel takes its lists from another service call, which does give totals.
constexpr std::uint64_t kLinkListLimit = 500;
constexpr std::uint64_t kNgramLimit = 200;
// Stands in when a record names a near duplicate but holds no similarity for it, so the entry
// still shows a figure below the 1.0 of an exact duplicate.
constexpr double kDefaultNearSimilarity = 0.9;

// Gives at most two entries, the exact duplicate before the near one. A record with both, and no
// stored similarity, yields the first URL at 1.0 and the second at 0.9.
std::vector<DuplicateRef> duplicates_of(const core::PageRecord& record) {
  std::vector<DuplicateRef> out;
  if (record.duplicate_of) out.push_back({*record.duplicate_of, 1.0});
  if (record.near_duplicate_of) {
    out.push_back({*record.near_duplicate_of, record.near_duplicate_similarity.value_or(kDefaultNearSimilarity)});
  }
  return out;
}

// The stored body read by the crawl's charset rule (the response's
// Content-Type, a byte-order mark, the page's own declaration: a style
// sheet's @charset). A sheet that declares nothing was read in its linking
// page's encoding, which the crawl file does not keep: shown by the rest of
// the rule.
std::optional<std::string> body_text(const std::vector<std::uint8_t>& body, const core::FetchResult& fetch) {
  // An empty body counts as no HTML, so a caller gets nullopt and not an empty string.
  if (body.empty()) return std::nullopt;
  const std::string_view bytes(reinterpret_cast<const char*>(body.data()), body.size());
  const std::optional<std::string_view> content_type = parse::fetched_content_type(fetch);
  // An absent Content-Type has to stay absent here: turned into an empty string it would pass for
  // a declared type.
  const std::optional<std::string> media = content_type ? std::optional<std::string>(*content_type) : std::nullopt;
  // The media type and the URL together decide whether the body is a style sheet. Every other
  // resource type goes through the HTML decoder below.
  if (crawler::resource_type_of(media, fetch.url) == core::ResourceType::css) {
    return parse::decode_style_sheet(bytes, content_type).text;
  }
  return parse::decode_html(bytes, content_type).text;
}

}  // namespace

std::optional<core::PageRecord> ServiceBackend::get_url_details(const std::string& url) {
  auto id = impl_->loaded_crawl_id();
  if (!id) return std::nullopt;
  auto details = impl_->run(impl_->service.get_url_details(*id, url));
  if (!details) return std::nullopt;
  // The service answers with links, findings and more besides. Only the record is kept, moved out
  // because details ends with this call.
  return std::move(details->page);
}

std::vector<core::Link> ServiceBackend::get_inlinks(const std::string& url) {
  auto id = impl_->loaded_crawl_id();
  if (!id) return {};
  // The third argument picks the direction: 0 asks for inlinks here, 1 asks for outlinks in
  // get_outlinks. The two methods are otherwise the same.
  auto links = impl_->run(impl_->service.link_rows(*id, url, 0, 0, kLinkListLimit));
  return links ? std::move(links->rows) : std::vector<core::Link>{};
}

std::vector<core::Link> ServiceBackend::get_outlinks(const std::string& url) {
  auto id = impl_->loaded_crawl_id();
  if (!id) return {};
  auto links = impl_->run(impl_->service.link_rows(*id, url, 1, 0, kLinkListLimit));
  return links ? std::move(links->rows) : std::vector<core::Link>{};
}

std::optional<std::string> ServiceBackend::page_html(const std::string& url, bool rendered) {
  // HTML is read straight from the open crawl file, not through the service, so this method
  // depends on current_store and not on a loaded crawl id.
  auto file = impl_->current_store();
  if (!file) return std::nullopt;
  auto html = file->page_html(url);
  // Two layers are tested in this order: whether the read gave a result, then whether that result
  // holds HTML for the URL. The second test dereferences the first.
  if (!html || !*html) return std::nullopt;
  if (rendered) return std::move((*html)->rendered);
  // The record is read only for its fetch data, which steers the decoding. Without a record a
  // default FetchResult is used, so the body is still returned; that temporary lives until
  // body_text has finished.
  auto record = file->page_record(url);
  return body_text((*html)->body, record && *record ? (*record)->fetch : core::FetchResult{});
}

std::vector<DuplicateRef> ServiceBackend::url_duplicates(const std::string& url) {
  // Takes the whole details call to reach two fields of the record. No crawl, an unknown URL and a
  // page without duplicates all end as an empty list.
  auto record = get_url_details(url);
  return record ? duplicates_of(*record) : std::vector<DuplicateRef>{};
}

std::vector<NgramRow> ServiceBackend::ngrams(const std::string& url, std::uint64_t n) {
  auto id = impl_->loaded_crawl_id();
  if (!id) return {};
  analysis::NgramOptions options;
  options.source = analysis::NgramSource::text;
  // The same n is both lower and upper bound, so one call returns phrases of a single length: n =
  // 2 gives two-word phrases and no others.
  options.min_n = static_cast<std::uint32_t>(n);
  options.max_n = static_cast<std::uint32_t>(n);
  // A single page is examined, so phrases that occur just once are kept too.
  options.min_count = 1;
  options.skip_stopwords = true;
  options.limit = kNgramLimit;
  auto rows = impl_->run(impl_->service.ngrams(*id, {url}, options));
  if (!rows) return {};
  std::vector<NgramRow> out;
  out.reserve(rows->size());
  for (const analysis::NgramRow& row : *rows) {
    // Copies the analysis row into the window's own row type of the same name, narrowing both
    // counts to 32 bits.
    out.push_back({row.ngram, static_cast<std::uint32_t>(row.count), static_cast<std::uint32_t>(row.pages)});
  }
  return out;
}

std::optional<analysis::ContentGrade> ServiceBackend::content_grade(const std::string& url,
                                                                    const std::optional<std::string>& keyword) {
  auto id = impl_->loaded_crawl_id();
  if (!id) return std::nullopt;
  auto grade = impl_->run(impl_->service.content_grade(*id, url, keyword));
  if (!grade) return std::nullopt;
  return std::move(*grade);
}

analysis::SerpPreview ServiceBackend::serp_preview(const std::string& title, const std::string& description,
                                                   const std::string& url, bool mobile) {
  // Always these limits, never the loaded crawl's own thresholds.
  core::Thresholds thresholds;
  // Needs no crawl. A title 590 px wide lies within the desktop limit of 600 but beyond the mobile
  // limit of 580. The other thresholds keep their defaults.
  thresholds.title_max_px = mobile ? 580 : 600;
  thresholds.desc_max_px = mobile ? 680 : 920;
  return analysis::serp_preview(title, description, url, thresholds);
}

// Works in two stages: the service's answer fills the record, links and totals, then the crawl
// file adds HTML and link statuses. If no crawl file is open the second stage is skipped and the
// panel is still returned, with those fields empty.
std::optional<UrlDetailPanel> ServiceBackend::url_detail_panel(const std::string& url) {
  auto id = impl_->loaded_crawl_id();
  if (!id) return std::nullopt;
  auto details = impl_->run(impl_->service.get_url_details(*id, url));
  if (!details) return std::nullopt;
  UrlDetailPanel panel;
  // From here on the record must be read from the panel, since details->page has been moved from.
  // The HTML decoding and the duplicates below both do so.
  panel.record = std::move(details->page);
  panel.inlinks = std::move(details->inlinks.rows);
  panel.outlinks = std::move(details->outlinks.rows);
  panel.inlinks_total = details->inlinks.total;
  panel.outlinks_total = details->outlinks.total;
  panel.link_figures = details->link_figures;

  if (auto file = impl_->current_store()) {
    if (auto html = file->page_html(url); html && *html) {
      panel.html = body_text((*html)->body, panel.record.fetch);
      panel.rendered_html = std::move((*html)->rendered);
    }
    store::CrawlFileAccess access(file);
    // One read per distinct target, found or not.
    std::unordered_set<std::string> looked_up;
    for (const core::Link& link : panel.outlinks) {
      // The target is marked before it is looked up, so a miss is not retried: three links to one
      // URL cost one read.
      if (!looked_up.insert(link.to).second) continue;
      auto row = store::page_row(access, link.to);
      // A target missing from the map was either not found or not readable. Only targets in the
      // outlink sample are looked up, not all those counted in outlinks_total.
      if (row && *row) panel.link_status.emplace(link.to, (*row)->status);
    }
  }
  panel.duplicates = duplicates_of(panel.record);
  // The loop variable is a non-const reference so that the strings can be moved out, which leaves
  // details->findings used up.
  for (store::Finding& finding : details->findings) {
    panel.findings.push_back({std::move(finding.issue_id), std::move(finding.detail)});
  }
  for (const service::PluginColumnValue& column : details->plugin_columns) {
    panel.plugin_columns.push_back(
        {ui::plugin_column_label(column.plugin, column.key, column.label), ui::plugin_value_text(column.value)});
  }
  panel.imported = std::move(details->imported);
  panel.bot_hits = std::move(details->bot_hits);
  return panel;
}

}  // namespace quarnel::app
