// The loaded demo crawl's grid, findings and single URLs: filter counts
// brought up to date as the crawl grows, row lists cached per query, issues
// and health from the counts, and every URL's record, links, HTML, phrases
// and detail panel rebuilt from its page number.

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "analysis/main_keyword.h"
#include "analysis/site/ngrams.h"
#include "app/backend/demo/demo_backend.h"
#include "app/backend/demo/demo_filter_catalog.h"
#include "app/backend/demo/demo_imported_rows.h"
#include "app/backend/demo/demo_links.h"
#include "app/backend/demo/demo_page_record.h"
#include "app/backend/demo/demo_rows.h"
#include "app/backend/demo/demo_site.h"
#include "app/ui/text_width.h"
#include "core/text/unicode.h"

namespace quarnel::app::demo {
namespace {

// Bounds the counting done under the state lock when a crawl has grown: a gap of 60000 pages is
// still counted, one of 60001 is left alone.
constexpr std::uint64_t kCountedPerCall = 60000;
constexpr std::size_t kRowCacheSize = 6;
constexpr std::size_t kMaxNgrams = 60;

// The links of page `p` as its record and the outlinks table show them.
std::vector<core::Link> outlinks_of(std::uint64_t p, std::uint64_t n) {
  const auto targets = demo_outlinks(p, n);
  std::vector<core::Link> links;
  links.reserve(targets.size());
  for (std::size_t i = 0; i < targets.size(); ++i) links.push_back(demo_link(p, targets[i], i));
  return links;
}

bool same_sort(const std::optional<std::pair<std::uint8_t, bool>>& a,
               const std::optional<std::pair<std::uint8_t, bool>>& b) {
  // Unsorted lists are one list whatever column was named.
  if (!a || !b) return !a && !b;
  return *a == *b;
}

// Brings the counts up to the pages crawled so far, as far as one call
// counts them (a larger gap is the counting thread's).
void count_new_pages(DemoState& s) {
  // The caller must hold state_mutex. A crawl grown from 1000 to 1500 pages has just the new 500
  // added. If it now has fewer pages than were counted, `gap` is 0 and the counts start again from
  // zero, however many pages that takes. With too large a gap nothing changes, so the counts stay
  // those of counted_pages.
  const std::uint64_t n = s.page_count;
  std::uint64_t c = s.counted_pages;
  const std::uint64_t gap = n > c ? n - c : 0;
  if (gap <= kCountedPerCall && n != c) {
    if (n < c) {
      std::fill(s.filter_counts.begin(), s.filter_counts.end(), 0);
      c = 0;
    }
    const auto added = count_filter_matches(c, n);
    for (std::size_t i = 0; i < s.filter_counts.size() && i < added.size(); ++i) s.filter_counts[i] += added[i];
    // Moved on only after the matches are added, so counted_pages says exactly which pages the
    // counts cover.
    s.counted_pages = n;
  }
}

// The demo's error pages, as its Summary, status bar and errors menu count
// them: its pages that answered 4xx or 5xx, or gave no answer.
constexpr std::string_view kDemoErrorFilters[] = {"response_codes.client_error_4xx", "response_codes.server_error_5xx",
                                                  "response_codes.no_response"};

}  // namespace

// Although const, this may advance the shared counts: the state hangs off core_. Counting comes
// first, so the errors told include the newest pages that one call may count.
service::ToldState DemoBackend::crawl_told() const {
  const auto defs = demo_filter_definitions();
  std::lock_guard lock(core_->state_mutex);
  DemoState& s = core_->state;
  count_new_pages(s);
  service::ToldState told = service::told_without_file(s.crawl_state, s.stopped);
  // The counts lie in catalogue order, so position i is the same filter in both. The bound on both
  // sizes covers counts that aren't sized yet.
  for (std::size_t i = 0; i < defs.size() && i < s.filter_counts.size(); ++i) {
    if (std::find(std::begin(kDemoErrorFilters), std::end(kDemoErrorFilters), defs[i].id) !=
        std::end(kDemoErrorFilters)) {
      // A page has one status and so falls under at most one of these filters, which lets the sum
      // count pages and not findings.
      told.errors += s.filter_counts[i];
    }
  }
  return told;
}

FilterCounts DemoBackend::list_filters() {
  const auto defs = demo_filter_definitions();
  // The lock is taken here, so list_issues and crawl_overview call this before they take it
  // themselves.
  std::lock_guard lock(core_->state_mutex);
  DemoState& s = core_->state;
  count_new_pages(s);
  FilterCounts counts;
  for (std::size_t i = 0; i < defs.size() && i < s.filter_counts.size(); ++i) {
    counts.emplace(std::string(defs[i].id), s.filter_counts[i]);
  }
  return counts;
}

RowList DemoBackend::demo_row_list(const GridQuery& query) {
  // Lowercased before it becomes part of the cache key, so "Tent" and "tent" share one list.
  const std::string search = core::text::to_lower(query.search);
  std::uint64_t n = 0;
  {
    std::lock_guard lock(core_->state_mutex);
    n = core_->state.page_count;
    for (const RowCacheEntry& e : core_->state.row_cache) {
      // The page count is part of the key, so a list made for a smaller crawl is not reused once
      // pages have been added.
      if (e.page_count == n && e.filter == query.filter && e.search == search && same_sort(e.sort, query.sort)) {
        return e.rows;
      }
    }
  }
  // Built without the lock, so other calls can go on meanwhile. Two callers with the same query
  // may both build it; each then stores an equal list, which costs a cache place but no wrong
  // answer.
  RowList rows = build_demo_row_list(n, query.filter, search, query.sort);
  std::lock_guard lock(core_->state_mutex);
  auto& cache = core_->state.row_cache;
  // Lists made for another page count can't match this crawl size any more, so they go before the
  // new one is added.
  std::erase_if(cache, [&](const RowCacheEntry& e) { return e.page_count != n; });
  cache.push_back({n, query.filter, search, query.sort, rows});
  // The oldest entry is at the front. A hit doesn't move its entry, so the list stored first goes
  // first, however often it was used.
  if (cache.size() > kRowCacheSize) cache.erase(cache.begin());
  return rows;
}

// Goes through the same cached list as the grid, so a count followed by a page of the same query
// needs one build while the crawl doesn't grow.
std::uint64_t DemoBackend::count_urls(const GridQuery& query) { return demo_row_list(query)->size(); }

GridPage DemoBackend::query_urls(const GridQuery& query, std::uint64_t offset, std::uint64_t limit) {
  const std::uint64_t n = loaded_page_count();
  const RowList rows = demo_row_list(query);
  GridPage page;
  page.total = rows->size();
  page.offset = offset;
  {
    std::lock_guard lock(core_->state_mutex);
    page.link_figures = demo_link_figures(core_->state);
  }
  // An offset past the end makes both bounds equal to the total, which gives an empty page that
  // still carries the right total.
  const std::uint64_t from = std::min(offset, page.total);
  // The sum must not wrap: an offset of 50 with the largest possible limit would become 49. The
  // test turns such a case into the maximum, which is then cut to the total, so the caller gets
  // all rows from 50 on.
  const std::uint64_t to = std::min(limit > UINT64_MAX - offset ? UINT64_MAX : offset + limit, page.total);
  page.rows.reserve(to - from);
  for (std::uint64_t i = from; i < to; ++i) page.rows.push_back(demo_page_record((*rows)[i], n));
  return page;
}

IssueList DemoBackend::list_issues() {
  // Fetched before the lock below, because list_filters takes the same mutex.
  const FilterCounts counts = list_filters();
  std::optional<core::ImportRef> priority;
  {
    std::lock_guard lock(core_->state_mutex);
    priority = core_->state.priority_column;
  }
  IssueList list;
  for (const FilterDefinition& def : demo_filter_definitions()) {
    if (!def.is_finding) continue;
    const auto it = counts.find(std::string(def.id));
    const std::uint64_t count = it == counts.end() ? 0 : it->second;
    // Findings that no page has are left out, so the list names only what this crawl shows.
    if (count == 0) continue;
    IssueRow row;
    // Made up from the count alone, and set only when a priority column is chosen: 50 pages give
    // 5.0 plus a value from 0 to 1999. Equal counts therefore give equal scores, and the list
    // comes out the same each time.
    if (priority) row.score = static_cast<double>(count) / 10.0 + static_cast<double>(mix64(count) % 2000);
    row.id = std::string(def.id);
    row.label = std::string(def.name);
    row.description = std::string(def.description);
    row.fix = std::string(def.fix);
    row.count = count;
    row.is_plugin = false;
    row.kind = static_cast<std::uint8_t>(def.kind);
    row.priority = static_cast<std::uint8_t>(def.priority);
    row.tab = def.tab;
    list.issues.push_back(std::move(row));
  }
  if (priority) {
    // Highest score first, then the larger count. The sort is stable, so rows equal in both keep
    // the catalogue's order.
    std::stable_sort(list.issues.begin(), list.issues.end(), [](const IssueRow& a, const IssueRow& b) {
      const double x = a.score.value_or(0.0);
      const double y = b.score.value_or(0.0);
      if (x != y) return x > y;
      return a.count > b.count;
    });
    list.context = std::make_pair(priority->source, priority->column);
  } else {
    // Errors come before everything else, then the higher priority number, then the larger count;
    // full ties stay in catalogue order.
    std::stable_sort(list.issues.begin(), list.issues.end(), [](const IssueRow& a, const IssueRow& b) {
      const bool a_error = a.kind == 0;
      const bool b_error = b.kind == 0;
      if (a_error != b_error) return a_error;
      if (a.priority != b.priority) return a.priority > b.priority;
      return a.count > b.count;
    });
  }
  return list;
}

// Reports success and stores nothing, so the finding is still listed with the same count
// afterwards.
Failable<void> DemoBackend::accept_finding(const std::string&, const std::optional<std::string>&,
                                           const std::string&) {
  return {};
}

Failable<void> DemoBackend::unaccept_finding(const std::string&, const std::optional<std::string>&) { return {}; }

std::optional<CrawlHealth> DemoBackend::crawl_overview() {
  const FilterCounts counts = list_filters();
  const auto html = counts.find("internal.html");
  // Without a counted HTML page there is nothing to score, and the division below would be by
  // zero.
  if (html == counts.end() || html->second == 0) return std::nullopt;
  const std::uint64_t pages = html->second;
  std::uint64_t with_errors = 0;
  for (const IssueRow& row : list_issues().issues) {
    // Takes the largest single error finding and not the sum, since one page can be under several
    // findings. Findings of 30 and 20 pages count as 30.
    if (row.kind == 0) with_errors = std::max(with_errors, row.count);
  }
  // A finding can cover more URLs than the HTML pages, and list_issues counts again, perhaps after
  // the crawl has grown. Without the cap the unsigned subtraction below could wrap.
  with_errors = std::min(with_errors, pages);
  // With 200 pages and 30 of them in error this is 170 / 200, a score of 85.
  const double score = std::round(100.0 * static_cast<double>(pages - with_errors) / static_cast<double>(pages));
  return CrawlHealth{pages, with_errors, static_cast<std::uint8_t>(std::clamp(score, 0.0, 255.0))};
}

std::optional<core::PageRecord> DemoBackend::get_url_details(const std::string& url) {
  std::uint64_t n = 0;
  // Gives the page's number and sets `n` to the page count that the record and links are built
  // with. An address it can't place gives no answer.
  const auto p = resolve(url, &n);
  if (!p) return std::nullopt;
  core::PageRecord record = demo_page_record(*p, n);
  // The generated record leaves its link list empty, so the links are added here. A URL without
  // page content has nowhere to put them; get_outlinks answers for it separately.
  if (record.data) {
    auto links = outlinks_of(*p, n);
    record.data->links.insert(record.data->links.end(), links.begin(), links.end());
  }
  return record;
}

std::vector<core::Link> DemoBackend::get_inlinks(const std::string& url) {
  std::uint64_t n = 0;
  const auto p = resolve(url, &n);
  std::vector<core::Link> links;
  if (!p) return links;
  const auto sources = demo_inlinks(*p, n);
  // Here the page asked about is the target: each link runs from the source to it, the reverse of
  // outlinks_of.
  for (std::size_t i = 0; i < sources.size(); ++i) links.push_back(demo_link(sources[i], *p, i));
  return links;
}

std::vector<core::Link> DemoBackend::get_outlinks(const std::string& url) {
  std::uint64_t n = 0;
  const auto p = resolve(url, &n);
  if (!p) return {};
  return outlinks_of(*p, n);
}

std::vector<DuplicateRef> DemoBackend::url_duplicates(const std::string& url) {
  std::vector<DuplicateRef> out;
  const auto record = get_url_details(url);
  if (!record) return out;
  // An exact duplicate counts as full similarity; a near one brings its own figure, with 0.9 where
  // the record has none.
  if (record->duplicate_of) out.push_back({*record->duplicate_of, 1.0});
  if (record->near_duplicate_of) {
    out.push_back({*record->near_duplicate_of, record->near_duplicate_similarity.value_or(0.9)});
  }
  return out;
}

std::optional<std::string> DemoBackend::page_html(const std::string& url, bool rendered) {
  const auto record = get_url_details(url);
  // URLs without page content, such as images, redirects and error pages, have no HTML to show.
  if (!record || !record->data) return std::nullopt;
  const core::PageData& d = *record->data;
  std::string html = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n  <meta charset=\"utf-8\">\n";
  // The markup is written from the record, so a page listed without a title has no title tag here
  // either. Of several titles or descriptions only the first is written.
  if (!d.titles.empty()) html += "  <title>" + d.titles.front() + "</title>\n";
  if (!d.meta_descriptions.empty()) {
    html += "  <meta name=\"description\" content=\"" + d.meta_descriptions.front() + "\">\n";
  }
  if (d.viewport) html += "  <meta name=\"viewport\" content=\"" + *d.viewport + "\">\n";
  for (const auto& robots : d.directives.meta_robots) html += "  <meta name=\"robots\" content=\"" + robots + "\">\n";
  for (const auto& canonical : d.canonicals) html += "  <link rel=\"canonical\" href=\"" + canonical + "\">\n";
  for (const auto& [property, content] : d.og) {
    html += "  <meta property=\"" + property + "\" content=\"" + content + "\">\n";
  }
  html += "  <link rel=\"stylesheet\" href=\"/assets/css/main.css\">\n</head>\n<body>\n"
          "  <header><nav>\xE2\x80\xA6</nav></header>\n  <main>\n";
  for (const auto& h : d.h1) html += "    <h1>" + h + "</h1>\n";
  for (const auto& h : d.h2) html += "    <h2>" + h + "</h2>\n";
  std::size_t at = 0;
  // Makes one paragraph of each line, up to eight. For "a\nb\n" the pieces are "a" and "b"; `at`
  // then equals the size and the loop ends without an empty paragraph. A last line without a line
  // end runs to the end of the text.
  for (int line = 0; line < 8 && at < d.text.size(); ++line) {
    const std::size_t end = d.text.find('\n', at);
    std::string_view text = std::string_view(d.text).substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    html += "    <p>" + std::string(text) + "</p>\n";
    at = end == std::string::npos ? d.text.size() : end + 1;
  }
  // This block is the only difference between the two variants, so a comparison of them shows just
  // the added reviews.
  if (rendered) {
    html += "    <!-- rendered: 14 elements injected by app.js -->\n"
            "    <div id=\"reviews\" data-hydrated=\"true\">\xE2\x80\xA6</div>\n";
  }
  for (const auto& block : d.structured.json_ld) {
    html += "    <script type=\"application/ld+json\">" + block + "\n</script>\n";
  }
  html += "  </main>\n  <footer>\xC2\xA9 Northwind Outdoor</footer>\n"
          "  <script src=\"/assets/js/app.js\" defer></script>\n</body>\n</html>\n";
  return html;
}

std::optional<UrlDetailPanel> DemoBackend::url_detail_panel(const std::string& url) {
  auto details = get_url_details(url);
  if (!details) return std::nullopt;
  UrlDetailPanel panel;
  panel.record = std::move(*details);
  panel.inlinks = get_inlinks(url);
  panel.outlinks = get_outlinks(url);
  // Both lists are complete, so the totals are simply their sizes.
  panel.inlinks_total = panel.inlinks.size();
  panel.outlinks_total = panel.outlinks.size();
  {
    std::lock_guard lock(core_->state_mutex);
    panel.link_figures = demo_link_figures(core_->state);
  }
  int shown = 0;
  // Takes the first three findings in catalogue order, the same for each URL, and puts the address
  // in the text.
  for (const FilterDefinition& def : demo_filter_definitions()) {
    if (!def.is_finding) continue;
    panel.findings.push_back({std::string(def.id), std::string(def.name) + " \xE2\x80\x94 " + url});
    if (++shown == 3) break;
  }
  if (find_demo_filter("structured_data.missing")) {
    panel.findings.push_back({"structured_data.missing", "No JSON-LD markup found."});
  }
  if (const auto p = demo_page_index(url)) {
    std::vector<ImportedSourceRow> sources;
    {
      std::lock_guard lock(core_->state_mutex);
      // Copied under the lock, so the rows below are made without holding it.
      sources = core_->state.imported_sources;
    }
    for (const ImportedSourceRow& source : sources) {
      // A source's matched rows stand for the pages from 0 up: with 40 matched, page 39 has a row
      // and page 40 has none.
      if (source.rows_matched <= *p) continue;
      const store::ImportedRow row = demo_imported_row(source, *p, true);
      for (std::size_t j = 0; j < row.values.size(); ++j) {
        // A value beyond the named columns is still shown, with an empty column name.
        panel.imported.push_back({source.name, j < source.columns.size() ? source.columns[j].name : std::string(),
                                  row.values[j].text, row.values[j].number});
      }
    }
  }
  panel.duplicates = url_duplicates(url);
  panel.html = page_html(url, false);
  panel.rendered_html = page_html(url, true);
  // Each URL gets the same two bots with the same counts; only the address and this time vary.
  // First and last hit are one moment.
  const store::DateTime now = to_store_time(core_->wall_now());
  store::BotHit google;
  google.url = url;
  google.bot_id = "googlebot";
  google.family = store::BotFamily::search;
  google.hits = 12;
  google.first = google.last = now;
  google.s2xx = 12;
  google.bytes = 48000;
  store::BotHit gpt;
  gpt.url = url;
  gpt.bot_id = "gptbot";
  gpt.family = store::BotFamily::ai;
  gpt.hits = 2;
  gpt.first = gpt.last = now;
  gpt.s2xx = 2;
  gpt.bytes = 8000;
  panel.bot_hits = {google, gpt};
  return panel;
}

std::vector<NgramRow> DemoBackend::ngrams(const std::string& url, std::uint64_t n) {
  std::vector<NgramRow> out;
  const auto record = get_url_details(url);
  if (!record || !record->data) return out;
  // The engine's words and counting, as the service backend's answer has
  // them, so the demo's panel reads as a real crawl's.
  analysis::NgramOptions options;
  options.source = analysis::NgramSource::text;
  // Equal bounds ask for phrases of exactly this many words; 0 is taken as 1.
  options.min_n = options.max_n = static_cast<std::uint32_t>(n == 0 ? 1 : n);
  options.skip_stopwords = true;
  options.limit = kMaxNgrams;
  analysis::NgramStats stats;
  analysis::count_text_ngrams(stats, record->data->text, options, analysis::page_word_language(*record->data));
  for (const analysis::NgramRow& row : analysis::ngram_rows(std::move(stats), options)) {
    out.push_back({row.ngram, static_cast<std::uint32_t>(row.count), static_cast<std::uint32_t>(row.pages)});
  }
  return out;
}

std::optional<analysis::ContentGrade> DemoBackend::content_grade(const std::string& url,
                                                                 const std::optional<std::string>& keyword) {
  using analysis::CheckStatus;
  analysis::ContentGrade grade;
  grade.url = url;
  // Only the address and the keyword follow the request. The score, checks, related terms and
  // peers are fixed sample values, whatever page is asked about.
  grade.keyword = keyword.value_or("demo keyword");
  grade.score = 78;
  grade.checks = {{"keyword_in_title", CheckStatus::pass, 15, "title: Demo keyword | Example"},
                  {"keyword_in_h1", CheckStatus::pass, 15, "H1: Demo keyword"},
                  {"keyword_in_url", CheckStatus::fail, 10, "/page"},
                  {"keyword_in_image_alt", CheckStatus::skipped, 5, "0 of 0 images"}};
  grade.related = {"sample term", "another term"};
  grade.peers = 12;
  return grade;
}

analysis::SerpPreview DemoBackend::serp_preview(const std::string& title, const std::string& description,
                                                const std::string& url, bool mobile) {
  // Mobile allows slightly more width for the title but much less for the description: 680 against
  // 985.
  const float title_limit = mobile ? 580.0f : 561.0f;
  const float description_limit = mobile ? 680.0f : 985.0f;
  // Keeps the conversion within the range of the result: nothing above zero gives 0, and too large
  // a width gives the maximum.
  auto px = [](float width) -> std::uint32_t {
    if (!(width > 0)) return 0;
    if (width >= 4294967295.0f) return 4294967295U;
    return static_cast<std::uint32_t>(width);
  };
  analysis::SerpPreview preview;
  preview.title = ui::truncate_to_width(title, 20, title_limit);
  // A text counts as truncated exactly when the shortened one differs from it. The pixel width
  // below is measured on the full text, so it can lie above the limit.
  preview.title_truncated = preview.title != title;
  preview.title_px = px(ui::estimate_text_width(title, 20));
  preview.description = ui::truncate_to_width(description, 14, description_limit);
  preview.description_truncated = preview.description != description;
  preview.description_px = px(ui::estimate_text_width(description, 14));
  preview.display_url = url;
  return preview;
}

}  // namespace quarnel::app::demo
