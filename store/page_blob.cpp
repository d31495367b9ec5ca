#include "store/page_blob.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <limits>

#include "core/text/unicode.h"
#include "store/codec.h"

namespace quarnel::store {

namespace {

std::int64_t clamp_i64(std::uint64_t v) {
  return v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
             ? std::numeric_limits<std::int64_t>::max()
             : static_cast<std::int64_t>(v);
}

// NULL for absent or empty texts.
sqlite::Value text_or_null(const std::optional<std::string>& text) {
  if (!text || text->empty()) return sqlite::Null{};
  return *text;
}
sqlite::Value text_or_null(const std::string& text) {
  if (text.empty()) return sqlite::Null{};
  return text;
}
sqlite::Value real_or_null(const std::optional<double>& v) {
  if (!v) return sqlite::Null{};
  return *v;
}
sqlite::Value int_or_null(const std::optional<std::uint32_t>& v) {
  if (!v) return sqlite::Null{};
  return static_cast<std::int64_t>(*v);
}

// Unicode scalar values of valid UTF-8 (bytes that start a sequence).
std::int64_t char_count(std::string_view text) {
  return static_cast<std::int64_t>(core::text::scalar_count(text));
}

// First entry of a list and its length; both NULL for an empty list, the
// text NULL (length 0) for an empty first entry.
void first_with_length(const std::vector<std::string>& list, sqlite::Value& text,
                       sqlite::Value* length) {
  if (list.empty()) {
    text = sqlite::Null{};
    if (length) *length = sqlite::Null{};
    return;
  }
  text = text_or_null(list.front());
  if (length) *length = char_count(list.front());
}

bool starts_with_https(std::string_view url) {
  constexpr std::string_view kHttps = "https://";
  if (url.size() < kHttps.size()) return false;
  for (std::size_t i = 0; i < kHttps.size(); ++i) {
    char c = url[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kHttps[i]) return false;
  }
  return true;
}

std::int64_t robots_flags(const core::Directives& d) {
  std::int64_t flags = 0;
  if (d.noindex || d.none) flags |= 1;
  if (d.nofollow || d.none) flags |= 2;
  if (d.none) flags |= 4;
  if (d.noarchive) flags |= 8;
  if (d.nosnippet) flags |= 16;
  if (d.noimageindex) flags |= 32;
  return flags;
}

}  // namespace

std::int64_t unix_millis_now() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return ms < 0 ? 0 : ms;
}

namespace {

// A JSON text grows at most this much over its bytes (a control byte is
// written \u00XX).
constexpr std::size_t kJsonGrowth = 6;
// What a kept text of a cut record may hold.
constexpr std::size_t kCutTextBytes = std::size_t{64} << 10;

void stored_json(std::string& out, const core::PageRecord& record) {
  out.clear();
  core::append_stored_page_record_json(out, record);
}

// The first entries of a list, each cut to kCutTextBytes: what a cut
// record keeps of its titles, descriptions and headings.
void keep_first(std::vector<std::string>& list) {
  if (list.size() > 1) list.resize(1);
  for (std::string& text : list) text = std::string(core::text::utf8_prefix(text, kCutTextBytes));
}

// `record` made to fit kMaxInflatedBytes as JSON (in `json`), step by step
// from what matters least: its extracted and script values say that they
// were cut; then its page text is cut; then its page data keeps only its
// figures and the first of each list; then its analyses' lists go. Each step
// is taken only when the one before did not suffice. The names of the steps
// taken, or an error when even the last does not fit. Rare: it takes a
// page of many megabytes whose text is mostly escaped in JSON.
StoreResult<std::string> cut_to_stored_bound(core::PageRecord& record, std::string& json) {
  // The stored form leaves them out anyway.
  record.fetch.body.clear();
  record.fetch.rendered_html.reset();
  record.fetch.screenshot_png.reset();
  std::string steps;
  auto fits = [&](std::string_view step) {
    stored_json(json, record);
    steps += steps.empty() ? "" : ", ";
    steps += step;
    return json.size() <= kMaxInflatedBytes;
  };
  if (core::PageData* d = record.data ? &*record.data : nullptr) {
    core::json::OrderedMap<std::vector<std::string>> extraction;
    for (const auto& [name, values] : d->custom_extraction) {
      extraction.insert_or_assign(name, {std::string(core::kExtractionCutMark)});
    }
    d->custom_extraction = std::move(extraction);
    core::TextMap scripts;
    for (const auto& [name, value] : d->custom_js) scripts.insert_or_assign(name, std::string(core::kExtractionCutMark));
    d->custom_js = std::move(scripts);
    if (fits("its extracted values")) return steps;
    // The text's share is what the rest leaves (its link spans all kept, as
    // an upper bound), taken as if every byte of it were escaped; the link
    // spans beyond the cut then go.
    std::string text = std::move(d->text);
    d->text.clear();
    stored_json(json, record);
    auto spans = std::move(d->link_spans);
    d->link_spans.clear();
    if (json.size() + 2 < kMaxInflatedBytes) {
      const std::size_t room = (kMaxInflatedBytes - json.size() - 2) / kJsonGrowth;
      d->text = std::string(core::text::utf8_prefix(text, room));
      for (const auto& span : spans) {
        if (span.second <= d->text.size()) d->link_spans.push_back(span);
      }
    }
    if (fits("its page text")) return steps;
    core::PageData kept;
    kept.titles = std::move(d->titles);
    kept.meta_descriptions = std::move(d->meta_descriptions);
    kept.h1 = std::move(d->h1);
    kept.h2 = std::move(d->h2);
    kept.canonicals = std::move(d->canonicals);
    for (auto* list : {&kept.titles, &kept.meta_descriptions, &kept.h1, &kept.h2, &kept.canonicals}) {
      keep_first(*list);
    }
    kept.canonical_relative = d->canonical_relative;
    kept.directives = d->directives;
    kept.lang = d->lang;
    kept.charset = d->charset;
    kept.word_count = d->word_count;
    kept.sentence_count = d->sentence_count;
    kept.body_text_len = d->body_text_len;
    kept.html_len = d->html_len;
    kept.content_hash = d->content_hash;
    kept.simhash = d->simhash;
    kept.has_head = d->has_head;
    kept.head_count = d->head_count;
    kept.body_count = d->body_count;
    kept.nesting_cut_at = d->nesting_cut_at;
    kept.size_cut_at = d->size_cut_at;
    kept.custom_rules_stopped = d->custom_rules_stopped;
    kept.custom_extraction = std::move(d->custom_extraction);
    kept.custom_js = std::move(d->custom_js);
    record.data = std::move(kept);
    if (fits("its page data but for its figures")) return steps;
  }
  record.spelling_errors.clear();
  record.axe_violations.clear();
  if (fits("its analyses' lists")) return steps;
  return core::fail(StoreError::storage("the record of " + record.url + " is larger than a stored record may be (" +
                                        std::to_string(json.size()) + " bytes), even when cut"));
}

// A page's HTML as it is stored: whole, or, when it is larger than a read
// inflates (a crawl whose page size limit is above that), cut to fit, with
// a warning, as a record is. Written whole, it would never be read back.
// The rendered HTML is UTF-8 text: cut on a character boundary and ending
// with the cut mark. The body is bytes in the page's own encoding, which a
// UTF-8 mark or boundary would garble: cut as bytes, its whole size kept
// in the record (`html_len`).
StoreResult<std::vector<std::uint8_t>> encode_html(const std::string& url, std::string_view what,
                                                   std::string_view html, bool utf8_text) {
  if (html.size() <= kMaxInflatedBytes) return encode_blob(html);
  std::string cut;
  if (utf8_text) {
    cut = core::text::utf8_prefix(html, kMaxInflatedBytes - core::kExtractionCutMark.size());
    cut += core::kExtractionCutMark;
  } else {
    cut = html.substr(0, kMaxInflatedBytes);
  }
  spdlog::warn("the {} of {} ({} bytes) is larger than a stored value may be: cut to {} bytes", what, url,
               html.size(), cut.size());
  return encode_blob(cut);
}

}  // namespace

StoreResult<std::vector<std::uint8_t>> encode_page_record(const core::PageRecord& record) {
  // The JSON text is built once per thread's buffer to avoid regrowing it.
  thread_local std::string json;
  stored_json(json, record);
  if (json.size() > kMaxInflatedBytes) {
    // Written whole, it would never be read back (decode_blob refuses it):
    // it is stored cut instead, and the page stays in the crawl.
    const std::size_t whole = json.size();
    core::PageRecord cut = record;
    auto steps = cut_to_stored_bound(cut, json);
    if (!steps) return core::fail(std::move(steps).error());
    spdlog::warn("the record of {} ({} bytes) is larger than a stored record may be: {} cut to fit", record.url,
                 whole, *steps);
  }
  auto blob = encode_blob(std::string_view(json));
  // Past the reader's bound the buffer keeps no memory for the next page.
  if (json.capacity() > kMaxInflatedBytes) json = std::string();
  return blob;
}

StoreResult<core::PageRecord> decode_page_record(std::span<const std::uint8_t> blob) {
  // The JSON is parsed where it was inflated, in the thread's buffer.
  auto bytes = decode_blob_transient(blob);
  if (!bytes) return core::fail(std::move(bytes).error());
  auto record = core::read_page_record_json(
      std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  if (!record) return core::fail(storage_error(record.error()));
  return std::move(*record);
}

StoreResult<core::PageRecord> decode_page_record(const StoredPage& page) {
  auto record = decode_page_record(page.blob);
  if (record && page.site) apply_site_values(*record, *page.site);
  return record;
}

std::array<sqlite::Value, kPageColumnCount> build_page_row(const core::PageRecord& r,
                                                           std::int64_t crawled_at_ms) {
  std::array<sqlite::Value, kPageColumnCount> row;
  const core::FetchResult& f = r.fetch;
  const core::PageData* d = r.data ? &*r.data : nullptr;
  row[col_url] = r.url;
  row[col_status] = static_cast<std::int64_t>(f.status);
  row[col_status_text] = text_or_null(f.status_text);
  row[col_resource_type] = static_cast<std::int64_t>(core::resource_type_number(r.resource_type));
  row[col_is_internal] = std::int64_t{r.is_internal};
  row[col_is_https] = std::int64_t{starts_with_https(r.url)};
  row[col_depth] = depth_column(r.depth);
  row[col_indexability] = static_cast<std::int64_t>(core::indexability_number(r.indexability));
  row[col_indexability_reason] = text_or_null(r.indexability_reason);
  row[col_blocked] = std::int64_t{r.blocked_by_robots};
  row[col_robots_flags] = d ? robots_flags(d->directives) : 0;
  row[col_in_sitemap] = std::int64_t{r.in_sitemap};
  row[col_content_type] = text_or_null(f.content_type);
  if (d) {
    first_with_length(d->titles, row[col_title], &row[col_title_len]);
    first_with_length(d->meta_descriptions, row[col_meta_desc], &row[col_meta_desc_len]);
    first_with_length(d->h1, row[col_h1], &row[col_h1_len]);
    first_with_length(d->h2, row[col_h2], nullptr);
    first_with_length(d->canonicals, row[col_canonical], nullptr);
    row[col_lang] = text_or_null(d->lang);
    row[col_word_count] = clamp_i64(d->word_count);
    row[col_content_hash] = text_or_null(d->content_hash);
    row[col_toc_links] = clamp_i64(d->toc_links);
    row[col_tables] = clamp_i64(d->tables);
    row[col_lists] = clamp_i64(d->lists);
  } else {
    for (std::size_t c : {col_title, col_title_len, col_meta_desc, col_meta_desc_len, col_h1,
                          col_h1_len, col_h2, col_canonical, col_lang, col_word_count,
                          col_content_hash, col_toc_links, col_tables, col_lists}) {
      row[c] = sqlite::Null{};
    }
  }
  row[col_title_px] = int_or_null(r.title_px);
  row[col_desc_px] = int_or_null(r.desc_px);
  row[col_size] = clamp_i64(f.size_bytes);
  row[col_response_ms] = clamp_i64(f.response_ms);
  row[col_inlinks] = static_cast<std::int64_t>(r.inlinks);
  row[col_unique_inlinks] = static_cast<std::int64_t>(r.unique_inlinks);
  row[col_outlinks] = static_cast<std::int64_t>(r.outlinks);
  row[col_external_outlinks] = static_cast<std::int64_t>(r.external_outlinks);
  row[col_link_score] = real_or_null(r.link_score);
  if (!f.final_url.empty() && f.final_url != r.url) {
    row[col_redirect_url] = f.final_url;
  } else {
    row[col_redirect_url] = sqlite::Null{};
  }
  row[col_redirect_hops] = static_cast<std::int64_t>(f.redirect_chain.size());
  row[col_duplicate_of] = text_or_null(r.duplicate_of);
  row[col_near_duplicate_of] = text_or_null(r.near_duplicate_of);
  row[col_near_duplicate_similarity] = real_or_null(r.near_duplicate_similarity);
  row[col_readability] = real_or_null(r.readability);
  if (f.error) {
    row[col_error_kind] = std::string(core::json::enum_name(f.error->first));
  } else {
    row[col_error_kind] = sqlite::Null{};
  }
  row[col_crawled_at] = crawled_at_ms;
  return row;
}

StoreResult<PendingPage> prepare_page(const core::PageRecord& record, bool store_html) {
  PendingPage page;
  auto blob = encode_page_record(record);
  if (!blob) return core::fail(std::move(blob).error());
  page.record_blob = std::move(*blob);
  const core::FetchResult& f = record.fetch;
  if (store_html && (!f.body.empty() || f.rendered_html)) {
    PendingHtml html;
    if (!f.body.empty()) {
      const std::string_view bytes(reinterpret_cast<const char*>(f.body.data()), f.body.size());
      auto body = encode_html(record.url, "HTML", bytes, false);
      if (!body) return core::fail(std::move(body).error());
      html.body = std::move(*body);
    }
    if (f.rendered_html) {
      auto rendered = encode_html(record.url, "rendered HTML", *f.rendered_html, true);
      if (!rendered) return core::fail(std::move(rendered).error());
      html.rendered = std::move(*rendered);
    }
    page.html = std::move(html);
  }
  page.url = record.url;
  page.row = build_page_row(record, unix_millis_now());
  if (f.screenshot_png && !f.screenshot_png->empty()) page.screenshot = *f.screenshot_png;
  page.render = core::page_render(record, true);
  if (auto failure = core::render_failure(f)) page.render_failure = std::string(*failure);
  return page;
}

StoreResult<PendingPage> prepare_page(const core::PageRecord& record, bool store_html,
                                      std::vector<std::uint8_t> summary) {
  auto page = prepare_page(record, store_html);
  if (page) page->summary = std::move(summary);
  return page;
}

PendingLink pending_link(const core::Link& link) {
  PendingLink l;
  l.from = link.from;
  l.to = link.to;
  l.kind = core::link_kind_number(link.kind);
  l.anchor = link.anchor;
  l.alt = link.alt;
  l.nofollow = link.nofollow;
  l.position = core::link_position_number(link.position);
  l.path_type = core::path_type_number(link.path_type);
  l.target = link.target;
  l.rel = link.rel;
  l.rendered_only = link.in_rendered_only;
  return l;
}

PendingLink pending_link(core::Link&& link) {
  PendingLink l;
  l.from = std::move(link.from);
  l.to = std::move(link.to);
  l.kind = core::link_kind_number(link.kind);
  l.anchor = std::move(link.anchor);
  l.alt = std::move(link.alt);
  l.nofollow = link.nofollow;
  l.position = core::link_position_number(link.position);
  l.path_type = core::path_type_number(link.path_type);
  l.target = std::move(link.target);
  l.rel = std::move(link.rel);
  l.rendered_only = link.in_rendered_only;
  return l;
}

}  // namespace quarnel::store
