/*
 * Turns a crawled page record into export cells, one for each column of a chosen layout. A fixed
 * table gives the built-in columns their id, label and numeric flag, and the position in that
 * table is the number on which the big switch picks the rule for the value. Column makers wrap
 * such a position, or an hreflang entry, in a Column, and mark_pending_figures may then swap the
 * source of some columns before rows are made. row_cells asks cell_value for each column, which
 * goes by the kind of source to the record, the page data or the lookup maps of the ExportContext.
 * What is not known becomes an Empty cell, kept apart from a real zero or false.
 */
#include "export/column_catalogue.h"

#include <algorithm>
#include <cmath>

#include <unicode/uchar.h>

#include "analysis/console_errors.h"
#include "core/encoding/utf8.h"
#include "core/indexability/indexability_reason.h"
#include "core/records/page_cut.h"
#include "core/records/page_render.h"
#include "core/records/structured_data.h"
#include "core/text/ascii.h"
#include "core/text/unicode.h"
#include "export/export_helpers.h"

namespace quarnel::exporting {

namespace {

// The position of an entry is its column index: builtin_cell switches on the same number, so
// inserting, removing or moving a line here shifts the meaning of each case after it. Change both
// together, and kBuiltinColumnCount with them. With too many entries the array does not compile,
// but with too few the rest are filled with blank entries without an error. The flag at the end
// marks a numeric column and is copied into Column by builtin_column.
constexpr BuiltinColumnInfo kCatalogue[kBuiltinColumnCount] = {
    {"address", "URL", false},  // 0
    {"content_type", "Content Type", false},  // 1
    {"status_code", "Status Code", true},  // 2
    {"status", "Status", false},  // 3
    {"indexability", "Indexability", false},  // 4
    {"indexability_status", "Indexability Reason", false},  // 5
    {"title_1", "Title", false},  // 6
    {"title_1_length", "Title Length", true},  // 7
    {"title_1_px", "Title width (px)", true},  // 8
    {"title_2", "Second Title", false},  // 9
    {"title_2_length", "Second Title Length", true},  // 10
    {"title_occurrences", "Title tags found", true},  // 11
    {"meta_description_1", "Meta Description", false},  // 12
    {"meta_description_1_length", "Meta Description Length", true},  // 13
    {"meta_description_1_px", "Description width (px)", true},  // 14
    {"meta_description_2", "Second Meta Description", false},  // 15
    {"meta_description_2_length", "Second Meta Description Length", true},  // 16
    {"meta_description_occurrences", "Meta description tags found", true},  // 17
    {"meta_keywords_1", "Meta Keywords", false},  // 18
    {"meta_keywords_1_length", "Meta Keywords Length", true},  // 19
    {"meta_keywords_occurrences", "Meta keywords tags found", true},  // 20
    {"h1_1", "H1", false},  // 21
    {"h1_1_length", "H1 Length", true},  // 22
    {"h1_2", "Second H1", false},  // 23
    {"h1_2_length", "Second H1 Length", true},  // 24
    {"h1_occurrences", "H1 tags found", true},  // 25
    {"h2_1", "H2", false},  // 26
    {"h2_1_length", "H2 Length", true},  // 27
    {"h2_2", "Second H2", false},  // 28
    {"h2_2_length", "Second H2 Length", true},  // 29
    {"h2_occurrences", "H2 tags found", true},  // 30
    {"meta_robots_1", "Meta Robots", false},  // 31
    {"meta_robots_2", "Second Meta Robots", false},  // 32
    {"x_robots_tag_1", "X-Robots-Tag", false},  // 33
    {"x_robots_tag_2", "Second X-Robots-Tag", false},  // 34
    {"meta_refresh_1", "Meta Refresh", false},  // 35
    {"canonical_1", "Canonical URL", false},  // 36
    {"canonical_occurrences", "Canonical tags found", true},  // 37
    {"canonical_relative", "Relative canonical URL", false},  // 38
    {"canonical_status", "Canonical Status", false},  // 39
    {"rel_next_1", "rel=\"next\"", false},  // 40
    {"rel_prev_1", "rel=\"prev\"", false},  // 41
    {"amp_html", "AMP HTML", false},  // 42
    {"is_amp", "Is AMP", false},  // 43
    {"word_count", "Word Count", true},  // 44
    {"sentence_count", "Sentence Count", true},  // 45
    {"avg_words_per_sentence", "Average Words Per Sentence", true},  // 46
    {"flesch", "Flesch Reading Ease Score", true},  // 47
    {"readability", "Readability", false},  // 48
    {"text_ratio", "Text-to-HTML ratio", true},  // 49
    {"size", "Size (bytes)", true},  // 50
    {"crawl_depth", "Crawl Depth", true},  // 51
    {"link_score", "Internal Rank", true},  // 52
    {"inlinks", "Inlinks", true},  // 53
    {"unique_inlinks", "Linking pages", true},  // 54
    {"pct_total", "Share (%)", true},  // 55
    {"outlinks", "Outlinks", true},  // 56
    {"external_outlinks", "External Outlinks", true},  // 57
    {"closest_similarity", "Closest match (%)", true},  // 58
    {"near_duplicate", "Most similar page", false},  // 59
    {"exact_duplicate", "Identical to", false},  // 60
    {"spelling_errors", "Spelling Errors", true},  // 61
    {"language", "Language", false},  // 62
    {"main_keyword", "Main Keyword", false},  // 63
    {"charset", "Charset", false},  // 64
    {"viewport", "Viewport", false},  // 65
    {"redirect_uri", "Redirect URL", false},  // 66
    {"redirect_type", "Redirect Type", false},  // 67
    {"response_time", "Response Time (s)", true},  // 68
    {"last_modified", "Last Modified", false},  // 69
    {"hash", "Content hash", false},  // 70
    {"in_sitemap", "In Sitemap", false},  // 71
    {"blocked_by_robots", "Blocked by Robots.txt", false},  // 72
    {"url_length", "Length", true},  // 73
    {"url_uppercase", "Has Uppercase", false},  // 74
    {"url_underscores", "Has Underscores", false},  // 75
    {"url_spaces", "Has Spaces", false},  // 76
    {"url_parameters", "Has Parameters", false},  // 77
    {"url_non_ascii", "Has Non-ASCII Characters", false},  // 78
    {"url_multiple_slashes", "Has Multiple Slashes", false},  // 79
    {"url_repetitive_path", "Has Repetitive Path", false},  // 80
    {"protocol", "Protocol", false},  // 81
    {"hsts", "Strict-Transport-Security", false},  // 82
    {"x_content_type_options", "X-Content-Type-Options", false},  // 83
    {"x_frame_options", "X-Frame-Options", false},  // 84
    {"referrer_policy", "Referrer-Policy", false},  // 85
    {"csp", "Content-Security-Policy", false},  // 86
    {"insecure_resources", "Insecure Resources", true},  // 87
    {"hreflang_occurrences", "Hreflang tags found", true},  // 88
    {"sd_total_types", "Total Types", true},  // 89
    {"sd_types", "Types", false},  // 90
    {"sd_json_ld", "JSON-LD Blocks", true},  // 91
    {"sd_microdata", "Microdata Types", false},  // 92
    {"sd_rdfa", "RDFa Types", false},  // 93
    {"sd_errors", "Parse Errors", true},  // 94
    {"sd_error_messages", "Parse Error Messages", false},  // 95
    {"og_title", "og:title", false},  // 96
    {"og_description", "og:description", false},  // 97
    {"og_image", "og:image", false},  // 98
    {"og_url", "og:url", false},  // 99
    {"og_type", "og:type", false},  // 100
    {"twitter_card", "twitter:card", false},  // 101
    {"twitter_title", "twitter:title", false},  // 102
    {"twitter_description", "twitter:description", false},  // 103
    {"twitter_image", "twitter:image", false},  // 104
    {"index_noindex", "Index/Noindex", false},  // 105
    {"follow_nofollow", "Follow/Nofollow", false},  // 106
    {"noarchive", "noarchive", false},  // 107
    {"nosnippet", "nosnippet", false},  // 108
    {"noimageindex", "noimageindex", false},  // 109
    {"max_snippet", "max-snippet", false},  // 110
    {"max_image_preview", "max-image-preview", false},  // 111
    {"max_video_preview", "max-video-preview", false},  // 112
    {"unavailable_after", "unavailable_after", false},  // 113
    {"directives_outside_head", "Directive Outside <head>", false},  // 114
    {"has_head", "Has <head>", false},  // 115
    {"head_count", "<head> Elements", true},  // 116
    {"body_count", "<body> Elements", true},  // 117
    {"elements_outside_head", "Invalid Elements in <head>", true},  // 118
    {"console_messages", "Console Messages", true},  // 119
    {"console_errors", "Console Errors", true},  // 120
    {"rendered", "Rendered", false},  // 121
    {"rendered_size", "Rendered HTML Size (bytes)", true},  // 122
    {"has_screenshot", "Screenshot", false},  // 123
    {"viewport_missing", "Viewport Missing", false},  // 124
    {"mobile_alternate", "Mobile Alternate", false},  // 125
    {"lcp_ms", "LCP (ms)", true},  // 126
    {"lcp_element", "LCP Element", false},  // 127
    {"cls", "CLS", true},  // 128
    {"tbt_ms", "TBT (ms)", true},  // 129
    {"fcp_ms", "FCP (ms)", true},  // 130
    {"ttfb_ms", "TTFB (ms)", true},  // 131
    {"load_ms", "Load Time (ms)", true},  // 132
    {"page_weight_bytes", "Page Weight (bytes)", true},  // 133
    {"request_count", "Requests", true},  // 134
    {"performance_profile", "Measured As", false},  // 135
    {"axe_violations", "Axe Violations", true},  // 136
    {"axe_critical", "Axe Critical", true},  // 137
    {"axe_serious", "Axe Serious", true},  // 138
    {"axe_moderate", "Axe Moderate", true},  // 139
    {"axe_minor", "Axe Minor", true},  // 140
    {"axe_rules", "Axe Rules", false},  // 141
    {"issues", "Findings", true},  // 142
    {"in_page_anchors", "In-page anchors", true},  // 143
    {"table_occurrences", "Tables", true},  // 144
    {"list_occurrences", "Lists", true},  // 145
    {"page_cut", "Cut at Size Limit", false},  // 146
};

// An absent value and a present but empty string both end as an Empty cell, so a reader of the
// export cannot tell the two apart.
Cell text_of(const std::optional<std::string>& text) {
  return text && !text->empty() ? Cell::Text(*text) : Cell();
}
Cell text_of(const std::string& text) { return Cell::TextOrEmpty(text); }

template <class N>
Cell int_of(N n) {
  return Cell::Int(static_cast<std::int64_t>(n));
}
// Overload resolution prefers this more specialised template for an optional, so callers write
// int_of for both kinds of field. An absent number gives Empty, not 0.
template <class N>
Cell int_of(const std::optional<N>& n) {
  return n ? Cell::Int(static_cast<std::int64_t>(*n)) : Cell();
}

// The index counts from 0, so the "second title" column asks for entry 1. A list that is too short
// gives Empty and is not read past its end.
Cell entry_of(const std::vector<std::string>& list, std::size_t i) {
  return i < list.size() ? Cell::TextOrEmpty(list[i]) : Cell();
}
// Uses the same bound as entry_of, so a text column and its length column go Empty together when
// the tag is absent. A tag that is present but has no text still gets a counted length here. The
// length is what char_count returns, not the byte size of the string.
Cell chars_of(const std::vector<std::string>& list, std::size_t i) {
  return i < list.size() ? Cell::Int(static_cast<std::int64_t>(char_count(list[i]))) : Cell();
}
Cell count_of(std::size_t n) { return Cell::Int(static_cast<std::int64_t>(n)); }

// Rounded half away from zero to `decimals`; Empty when not finite.
Cell rounded(std::optional<double> v, int decimals) {
  if (!v) return Cell();
  const double factor = std::pow(10.0, decimals);
  // With 2 decimals 0.125 becomes 12.5, rounds to 13 and comes back as 0.13; -0.125 gives -0.13.
  // The finite test comes after the scaling, so it catches NaN and infinity in the input as well
  // as a product that overflowed.
  const double r = std::round(*v * factor) / factor;
  return std::isfinite(r) ? Cell::Float(r) : Cell();
}

// The short names of microdata or RDFa type tokens, each once: the form the
// Types column shows ("https://schema.org/Person" is "Person").
std::vector<std::string> short_type_names(const std::vector<std::string>& tokens) {
  std::vector<std::string> out;
  for (const std::string& token : tokens) {
    std::string name = core::short_type_name(token);
    if (name.empty()) continue;
    // Duplicates are judged on the short name, not the token, so two different tokens that shorten
    // to the same name appear once. The first occurrence sets the order. The linear search keeps
    // that order without a second container.
    if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(std::move(name));
  }
  return out;
}

// The separator goes before each entry but the first. Empty entries are kept: "a", "" and "b"
// joined with "; " give "a; ; b". An empty list gives Empty.
Cell joined(const std::vector<std::string>& list, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i) out += separator;
    out += list[i];
  }
  return list.empty() ? Cell() : Cell::TextOrEmpty(std::move(out));
}

Cell header_of(const core::PageRecord& r, std::string_view name) {
  return text_of(lookup_header(r, name));
}

// What the link table holds for a page whose record keeps no links; none
// for a record that keeps them or a page without such links.
const TableLinks* table_links_of(const core::PageRecord& r, const core::PageData& d, const ExportContext& context) {
  // One link of any kind in the record is enough to rule out the table, so figures from the two
  // places are never mixed for a page. The pointer returned leads into the context's own map and
  // is good only as long as that map entry stays in place.
  if (!d.links.empty()) return nullptr;
  auto it = context.table_links.find(r.url);
  return it == context.table_links.end() ? nullptr : &it->second;
}

// The page's first link target of `kind` (next, prev or mobile_alt).
Cell link_target(const core::PageRecord& r, const core::PageData& d, core::LinkKind kind,
                 const ExportContext& context) {
  // The first link of the kind decides, even if its target is empty. A record that has links but
  // none of this kind ends up Empty, because table_links_of then returns null.
  for (const core::Link& link : d.links) {
    if (link.kind == kind) return Cell::TextOrEmpty(link.to);
  }
  const TableLinks* table = table_links_of(r, d, context);
  if (!table) return Cell();
  // Any kind other than next and prev falls through to the mobile alternate, so a call with a
  // further kind needs its own branch here first.
  return Cell::TextOrEmpty(kind == core::LinkKind::next   ? table->next
                           : kind == core::LinkKind::prev ? table->prev
                                                          : table->mobile_alternate);
}

// The first pair whose property, lower-cased, is `key` or ends in ":" + key.
Cell social(const core::TextMap& tags, std::string_view key) {
  for (const auto& [property, content] : tags) {
    const std::string p = core::text::ascii_lower(property);
    // For the key "title", "og:title" matches because the character at 8 - 5 - 1 = 2 is the colon,
    // while "og:subtitle" has a "b" in that place and does not. The size comparison must come
    // first: it keeps the unsigned subtraction from wrapping and the index inside the string.
    if (p == key || (p.size() > key.size() && p.ends_with(key) && p[p.size() - key.size() - 1] == ':')) {
      return Cell::TextOrEmpty(content);
    }
  }
  return Cell();
}

// Walks the UTF-8 text by code point, not by byte, so that capitals outside ASCII, such as "É",
// count too. The loop depends on next_code_point moving pos forward.
bool has_unicode_uppercase(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = core::next_code_point(text, &pos);
    if (u_isupper(static_cast<UChar32>(c))) return true;
  }
  return false;
}

// Counts both raw bytes from 0x80 up and their percent-encoded form. In "%C3" the first digit is
// 12, so the byte is 0x80 or more; in "%7E" it is 7, so the byte is ASCII. The second digit must
// be valid too, and an escape cut off by the end of the URL is not read.
bool has_non_ascii(std::string_view url) {
  for (std::size_t i = 0; i < url.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(url[i]);
    if (c >= 0x80) return true;
    if (c == '%' && i + 2 < url.size()) {
      const int hi = core::text::hex_digit_value(url[i + 1]);
      const int lo = core::text::hex_digit_value(url[i + 2]);
      if (hi >= 8 && lo >= 0) return true;
    }
  }
  return false;
}

// True when a non-empty segment occurs twice anywhere in the path, next to each other or not; the
// comparison is exact, including case. "/a/b/a/" is true at the second "a". "/a//b" is false,
// because the empty piece between the slashes is skipped.
bool has_repeated_segment(std::string_view path) {
  std::vector<std::string_view> seen;
  std::size_t start = 0;
  // When no slash is left, slash becomes path.size() and start ends one past it, which stops the
  // loop. A start equal to path.size() is still valid for substr and yields an empty piece, as
  // after a trailing slash.
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    const std::string_view piece = path.substr(start, slash - start);
    if (!piece.empty()) {
      for (std::string_view s : seen) {
        if (s == piece) return true;
      }
      seen.push_back(piece);
    }
    start = slash + 1;
  }
  return false;
}

// Takes the count held by the link table if the record keeps no links, and otherwise counts the
// record's own links. Each link counts, so a resource linked twice over plain HTTP adds two. Links
// whose kind is not in kLoadedResourceKinds, such as one that is not loaded with the page, are
// left out.
std::size_t insecure_resources(const core::PageRecord& r, const core::PageData& d, const ExportContext& context) {
  if (const TableLinks* table = table_links_of(r, d, context)) return table->insecure_resources;
  std::size_t n = 0;
  for (const core::Link& link : d.links) {
    const bool resource =
        std::find(kLoadedResourceKinds.begin(), kLoadedResourceKinds.end(), link.kind) != kLoadedResourceKinds.end();
    if (resource && link.to.starts_with("http://")) ++n;
  }
  return n;
}


// Impact names are compared without regard to ASCII case. A violation whose impact is none of the
// four names asked for below is in the total of column 136 but in none of the four split counts,
// so these need not add up to it.
std::size_t impact_count(const std::vector<core::AxeViolation>& violations, std::string_view impact) {
  std::size_t n = 0;
  for (const core::AxeViolation& v : violations) n += core::text::ascii_iequals(v.impact, impact) ? 1 : 0;
  return n;
}

// Needs r.data to be present: it is read without a test, and the one caller runs inside D. Only
// the first canonical counts, so an empty first one is "Missing" even if another follows. "Self"
// needs an exact string match with the page's URL.
std::string_view canonical_status(const core::PageRecord& r) {
  const auto& canonicals = r.data->canonicals;
  if (canonicals.empty() || canonicals[0].empty()) return "Missing";
  return canonicals[0] == r.url ? "Self" : "Other URL";
}

// A number is written as a number only if both the value and the column are numeric. A value that
// is not a number stays text even in a numeric column, and a number in a text column uses its text
// form.
Cell value_cell(const ValueCell& v, bool numeric) {
  if (v.is_number && numeric) return std::isfinite(v.number) ? Cell::Float(v.number) : Cell();
  return Cell::TextOrEmpty(v.text);
}

bool was_rendered(const core::PageRecord& r, const ExportContext& context) {
  return core::page_render(r, context.pages_rendered) == core::PageRender::rendered;
}

// The rendered document's size: a rendered page's parsed HTML is its
// rendered document (html_len counts it before any cut).
Cell rendered_size(const core::PageRecord& r, const ExportContext& context) {
  // A separately stored rendered document is measured directly and takes precedence. Without one,
  // a page that was not rendered gives Empty, so that the size of its plain HTML is not shown as a
  // rendered size.
  if (r.fetch.rendered_html) return count_of(r.fetch.rendered_html->size());
  if (!was_rendered(r, context)) return Cell();
  return int_of(r.data->html_len);
}

// The index is a position in kCatalogue, and each case must give the value its entry there
// describes. Rules wrapped in D or P give Empty when the record has no page data or no metrics, so
// a count of 0 means that the page was read and nothing was found. An index without a case gives
// Empty.
Cell builtin_cell(std::uint8_t index, const core::PageRecord& r, const ExportContext& context) {
  const core::FetchResult& f = r.fetch;
  const core::PageData* d = r.data ? &*r.data : nullptr;
  const core::PerfMetrics* p = r.perf ? &*r.perf : nullptr;
  // Columns marked D need page data, P performance metrics.
  auto D = [&](auto&& rule) -> Cell { return d ? rule(*d) : Cell(); };
  auto P = [&](auto&& rule) -> Cell { return p ? rule(*p) : Cell(); };
  switch (index) {
    case 0: return text_of(r.url);
    case 1: return text_of(f.content_type);
    case 2: return int_of(shown_status(r));
    case 3: return text_of(row_status_text(r));
    case 4: return Cell::Text(r.indexability == core::Indexability::indexable ? "Indexable" : "Non-indexable");
    case 5:
      return r.indexability_reason ? text_of(core::indexability_reason_text(*r.indexability_reason)) : Cell();
    case 6: return D([](auto& x) { return entry_of(x.titles, 0); });
    case 7: return D([](auto& x) { return chars_of(x.titles, 0); });
    case 8: return int_of(r.title_px);
    case 9: return D([](auto& x) { return entry_of(x.titles, 1); });
    case 10: return D([](auto& x) { return chars_of(x.titles, 1); });
    case 11: return D([](auto& x) { return count_of(x.titles.size()); });
    case 12: return D([](auto& x) { return entry_of(x.meta_descriptions, 0); });
    case 13: return D([](auto& x) { return chars_of(x.meta_descriptions, 0); });
    case 14: return int_of(r.desc_px);
    case 15: return D([](auto& x) { return entry_of(x.meta_descriptions, 1); });
    case 16: return D([](auto& x) { return chars_of(x.meta_descriptions, 1); });
    case 17: return D([](auto& x) { return count_of(x.meta_descriptions.size()); });
    case 18: return D([](auto& x) { return entry_of(x.meta_keywords, 0); });
    case 19: return D([](auto& x) { return chars_of(x.meta_keywords, 0); });
    case 20: return D([](auto& x) { return count_of(x.meta_keywords.size()); });
    case 21: return D([](auto& x) { return entry_of(x.h1, 0); });
    case 22: return D([](auto& x) { return chars_of(x.h1, 0); });
    case 23: return D([](auto& x) { return entry_of(x.h1, 1); });
    case 24: return D([](auto& x) { return chars_of(x.h1, 1); });
    case 25: return D([](auto& x) { return count_of(x.h1.size()); });
    case 26: return D([](auto& x) { return entry_of(x.h2, 0); });
    case 27: return D([](auto& x) { return chars_of(x.h2, 0); });
    case 28: return D([](auto& x) { return entry_of(x.h2, 1); });
    case 29: return D([](auto& x) { return chars_of(x.h2, 1); });
    case 30: return D([](auto& x) { return count_of(x.h2.size()); });
    case 31: return D([](auto& x) { return entry_of(x.directives.meta_robots, 0); });
    case 32: return D([](auto& x) { return entry_of(x.directives.meta_robots, 1); });
    case 33:
      // The directives read with the page come first; the raw response header is the fallback and
      // also serves records without page data. The second X-Robots-Tag column has no such
      // fallback.
      if (d && !d->directives.x_robots.empty()) return entry_of(d->directives.x_robots, 0);
      return header_of(r, "x-robots-tag");
    case 34: return D([](auto& x) { return entry_of(x.directives.x_robots, 1); });
    case 35: return D([](auto& x) { return text_of(x.meta_refresh); });
    case 36: return D([](auto& x) { return entry_of(x.canonicals, 0); });
    case 37: return D([](auto& x) { return count_of(x.canonicals.size()); });
    case 38: return D([](auto& x) { return x.canonicals.empty() ? Cell() : Cell::Bool(x.canonical_relative); });
    case 39:
      return D([&](auto& x) {
        const std::string_view status = canonical_status(r);
        // A cut page's canonical may lie past the cut: none read is no verdict.
        return status == "Missing" && core::cut_short(x) ? Cell() : Cell::Text(std::string(status));
      });
    case 40: return D([&](auto& x) { return link_target(r, x, core::LinkKind::next, context); });
    case 41: return D([&](auto& x) { return link_target(r, x, core::LinkKind::prev, context); });
    case 42: return D([](auto& x) { return text_of(x.amp_html_url); });
    case 43: return D([](auto& x) { return Cell::Bool(x.is_amp); });
    case 44: return D([](auto& x) { return int_of(x.word_count); });
    case 45: return D([](auto& x) { return int_of(x.sentence_count); });
    case 46:
      return D([](auto& x) {
        // Guards the division: a page without sentences has no average. For example, 250 words in
        // 12 sentences give 20.833, shown as 20.8.
        if (x.sentence_count == 0) return Cell();
        return rounded(static_cast<double>(x.word_count) / static_cast<double>(x.sentence_count), 1);
      });
    case 47: return rounded(r.readability, 1);
    // The band is chosen from the unrounded score, whereas column 47 shows it with one decimal. A
    // score of 59.96 is therefore shown as 60 with the band "Fairly Difficult".
    case 48: return r.readability ? Cell::Text(std::string(readability_band(*r.readability))) : Cell();
    case 49:
      return D([](auto& x) {
        if (x.html_len == 0) return Cell();
        // Both sides are converted to double before the division, since integer division would
        // drop the fraction. A text length of 1500 against an HTML length of 64000 gives 2.34375,
        // shown as 2.34.
        return rounded(static_cast<double>(x.body_text_len) * 100.0 / static_cast<double>(x.html_len), 2);
      });
    case 50: return int_of(f.size_bytes);
    case 51: return int_of(r.depth);
    case 52: return rounded(r.link_score, 3);
    case 53: return int_of(r.inlinks);
    case 54: return int_of(r.unique_inlinks);
    // Each row gets the same share, that of one page in context.total: with a total of 8 it is
    // 12.5, with 3 it is 33.3333. A total of 0 gives Empty instead of a division by zero.
    case 55: return context.total == 0 ? Cell() : rounded(100.0 / static_cast<double>(context.total), 4);
    case 56: return int_of(r.outlinks);
    case 57: return int_of(r.external_outlinks);
    // A percentage, as the label says: 0.922 is 92.2.
    case 58: {
      const auto& similarity = r.near_duplicate_similarity;
      return rounded(similarity ? std::optional(*similarity * 100.0) : std::nullopt, 1);
    }
    case 59: return text_of(r.near_duplicate_of);
    case 60: return text_of(r.duplicate_of);
    // The list belongs to the record, not to the page data, but the rule still runs through D: a
    // record without page data gets Empty and not a misleading 0. The console and axe counts below
    // do the same.
    case 61: return D([&](auto&) { return count_of(r.spelling_errors.size()); });
    case 62: return D([](auto& x) { return text_of(x.lang); });
    case 63: return text_of(r.main_keyword);
    case 64: return D([](auto& x) { return text_of(x.charset); });
    case 65: return D([](auto& x) { return text_of(x.viewport); });
    // HTTP redirect hops win over a meta refresh. Column 67 tests in the same order, so the type
    // it names fits the target shown here; keep the two in step.
    case 66: {
      if (!page_redirect_hops(r).empty()) return text_of(redirect_target(r));
      return text_of(meta_refresh_target(r));
    }
    case 67:
      if (!page_redirect_hops(r).empty()) return Cell::Text("HTTP Redirect");
      if (meta_refresh_target(r)) return Cell::Text("Meta Refresh");
      return Cell();
    case 68:
      // Both values at zero are taken as no response, which gives Empty. A time of 0 ms with a
      // real status is still shown as 0. The field holds milliseconds and the column seconds, so
      // 1234 becomes 1.234.
      if (f.response_ms == 0 && f.status == 0) return Cell();
      return Cell::Float(static_cast<double>(f.response_ms) / 1000.0);
    case 69: return header_of(r, "last-modified");
    case 70: return D([](auto& x) { return text_of(x.content_hash); });
    case 71: return Cell::Bool(r.in_sitemap);
    case 72: return Cell::Bool(r.blocked_by_robots);
    case 73: return count_of(char_count(r.url));
    case 74: return Cell::Bool(has_unicode_uppercase(url_path(r.url)));
    case 75: return Cell::Bool(url_path(r.url).find('_') != std::string::npos);
    case 76:
      return Cell::Bool(r.url.find(' ') != std::string::npos || url_path(r.url).find("%20") != std::string::npos);
    case 77: return Cell::Bool(r.url.find('?') != std::string::npos);
    case 78: return Cell::Bool(has_non_ascii(r.url));
    // Searches only what url_path returns, because in the whole URL the "//" after the scheme
    // would match on every ordinary address.
    case 79: return Cell::Bool(url_path(r.url).find("//") != std::string::npos);
    case 80: return Cell::Bool(has_repeated_segment(url_path(r.url)));
    case 81:
      if (r.url.starts_with("https://")) return Cell::Text("HTTPS");
      if (r.url.starts_with("http://")) return Cell::Text("HTTP");
      return Cell();
    case 82: return header_of(r, "strict-transport-security");
    case 83: return header_of(r, "x-content-type-options");
    case 84: return header_of(r, "x-frame-options");
    case 85: return header_of(r, "referrer-policy");
    case 86: return header_of(r, "content-security-policy");
    case 87:
      return D([&](auto& x) {
        // The count is given only for pages that are themselves on HTTPS; others get Empty, not 0.
        return r.url.starts_with("https://") ? count_of(insecure_resources(r, x, context)) : Cell();
      });
    case 88: return D([](auto& x) { return count_of(x.hreflang.size()); });
    case 89: return D([](auto& x) { return count_of(x.structured.types.size()); });
    case 90: return D([](auto& x) { return joined(x.structured.types, "; "); });
    case 91: return D([](auto& x) { return count_of(x.structured.json_ld.size()); });
    case 92: return D([](auto& x) { return joined(short_type_names(x.structured.microdata_types), "; "); });
    case 93: return D([](auto& x) { return joined(short_type_names(x.structured.rdfa_types), "; "); });
    case 94: return D([](auto& x) { return count_of(x.structured.parse_errors.size()); });
    case 95: return D([](auto& x) { return joined(x.structured.parse_errors, " | "); });
    case 96: return D([](auto& x) { return social(x.og, "title"); });
    case 97: return D([](auto& x) { return social(x.og, "description"); });
    case 98: return D([](auto& x) { return social(x.og, "image"); });
    case 99: return D([](auto& x) { return social(x.og, "url"); });
    case 100: return D([](auto& x) { return social(x.og, "type"); });
    case 101: return D([](auto& x) { return social(x.twitter, "card"); });
    case 102: return D([](auto& x) { return social(x.twitter, "title"); });
    case 103: return D([](auto& x) { return social(x.twitter, "description"); });
    case 104: return D([](auto& x) { return social(x.twitter, "image"); });
    case 105:
      return D([](auto& x) {
        // The robots value "none" stands for noindex and nofollow together, so it is tested here
        // and in the next column as well as the separate flags.
        return Cell::Text(x.directives.noindex || x.directives.none ? "Noindex" : "Index");
      });
    case 106:
      return D([](auto& x) {
        return Cell::Text(x.directives.nofollow || x.directives.none ? "Nofollow" : "Follow");
      });
    case 107: return D([](auto& x) { return Cell::Bool(x.directives.noarchive); });
    case 108: return D([](auto& x) { return Cell::Bool(x.directives.nosnippet); });
    case 109: return D([](auto& x) { return Cell::Bool(x.directives.noimageindex); });
    case 110: return D([](auto& x) { return text_of(x.directives.max_snippet); });
    case 111: return D([](auto& x) { return text_of(x.directives.max_image_preview); });
    case 112: return D([](auto& x) { return text_of(x.directives.max_video_preview); });
    case 113: return D([](auto& x) { return text_of(x.directives.unavailable_after); });
    case 114: return D([](auto& x) { return Cell::Bool(x.directives.outside_head); });
    case 115: return D([](auto& x) { return Cell::Bool(x.has_head); });
    case 116: return D([](auto& x) { return int_of(x.head_count); });
    case 117: return D([](auto& x) { return int_of(x.body_count); });
    case 118: return D([](auto& x) { return count_of(x.elements_outside_head.size()); });
    case 119: return D([&](auto&) { return count_of(f.console_log.size()); });
    case 120: return D([&](auto&) { return count_of(analysis::console_error_count(f.console_log)); });
    case 121: return D([&](auto&) { return Cell::Bool(was_rendered(r, context)); });
    case 122: return rendered_size(r, context);
    case 123: return D([&](auto&) { return Cell::Bool(f.screenshot_png.has_value()); });
    case 124:
      return D([](auto& x) {
        // A viewport tag with nothing but white space counts as missing, just like no tag at all.
        const bool missing = !x.viewport || core::text::trim_white_space(*x.viewport).empty();
        // A cut page's viewport may lie past the cut: none read is no verdict.
        return missing && core::cut_short(x) ? Cell() : Cell::Bool(missing);
      });
    case 125: return D([&](auto& x) { return link_target(r, x, core::LinkKind::mobile_alt, context); });
    case 126: return P([](auto& m) { return int_of(m.lcp_ms); });
    case 127: return P([](auto& m) { return text_of(m.lcp_element); });
    case 128: return P([](auto& m) { return rounded(m.cls, 3); });
    case 129: return P([](auto& m) { return int_of(m.tbt_ms); });
    case 130: return P([](auto& m) { return int_of(m.fcp_ms); });
    case 131: return P([](auto& m) { return int_of(m.ttfb_ms); });
    case 132: return P([](auto& m) { return int_of(m.load_ms); });
    case 133: return P([](auto& m) { return int_of(m.transfer_bytes); });
    case 134: return P([](auto& m) { return int_of(m.request_count); });
    case 135:
      return P([](auto& m) { return Cell::Text(m.throttled ? "Mobile (CPU 4x slower, Slow 4G)" : "Desktop"); });
    case 136: return D([&](auto&) { return count_of(r.axe_violations.size()); });
    case 137: return D([&](auto&) { return count_of(impact_count(r.axe_violations, "critical")); });
    case 138: return D([&](auto&) { return count_of(impact_count(r.axe_violations, "serious")); });
    case 139: return D([&](auto&) { return count_of(impact_count(r.axe_violations, "moderate")); });
    case 140: return D([&](auto&) { return count_of(impact_count(r.axe_violations, "minor")); });
    case 141: {
      std::vector<std::string> ids;
      for (const core::AxeViolation& v : r.axe_violations) ids.push_back(v.id);
      // No D is needed here: without violations the list is empty and joined gives Empty. One id
      // is listed per violation, in the order of the record.
      return joined(ids, "; ");
    }
    case 142: {
      auto it = context.finding_counts.find(r.url);
      // A page without an entry in the map is shown with 0 findings, unlike the plugin and
      // imported values, where a missing entry gives Empty.
      return Cell::Int(it == context.finding_counts.end() ? 0 : it->second);
    }
    case 143: return D([](auto& x) { return int_of(x.toc_links); });
    case 144: return D([](auto& x) { return int_of(x.tables); });
    case 145: return D([](auto& x) { return int_of(x.lists); });
    case 146: return text_of(core::page_cut_reason(r));
    default: return Cell();
  }
}

}  // namespace

// The limits are inclusive and must stay in falling order, as the first one reached decides: 60 is
// "Standard" and 59.9 is "Fairly Difficult". Scores below 30, negative ones included, reach the
// last line.
std::string_view readability_band(double score) {
  if (score >= 90) return "Very Easy";
  if (score >= 80) return "Easy";
  if (score >= 70) return "Fairly Easy";
  if (score >= 60) return "Standard";
  if (score >= 50) return "Fairly Difficult";
  if (score >= 30) return "Difficult";
  return "Very Difficult";  // NaN too
}

// The index is not checked, so callers must keep it below kBuiltinColumnCount. The reference is to
// the static table and stays valid for the whole run.
const BuiltinColumnInfo& builtin_column_info(std::size_t index) { return kCatalogue[index]; }

// Finds the position by exact, case-sensitive id, and gives nullopt for an unknown one. The
// narrowing cast holds because the last index is 146; a table of more than 256 entries would need
// a wider type here and in source::Builtin.
std::optional<std::uint8_t> builtin_column_index(std::string_view id) {
  for (std::size_t i = 0; i < kBuiltinColumnCount; ++i) {
    if (kCatalogue[i].id == id) return static_cast<std::uint8_t>(i);
  }
  return std::nullopt;
}

// Id and label are copied into strings of the column's own, while the index stays in the source so
// that cell_value can reach the matching case. As in builtin_column_info, the index must be in
// range.
Column builtin_column(std::uint8_t index) {
  const BuiltinColumnInfo& info = kCatalogue[index];
  return Column{std::string(info.id), std::string(info.label), source::Builtin{index}, info.numeric};
}

// Numbers count from 1 in the id and label, entries from 0 in the source: number 3 makes
// "hreflang_3" and reads entry 2. The subtraction is unsigned, so 0 is not a usable number.
Column hreflang_lang_column(std::size_t number) {
  return Column{"hreflang_" + std::to_string(number), "Hreflang " + std::to_string(number),
                source::HreflangLang{number - 1}, false};
}

// The partner of hreflang_lang_column: the same number gives the same entry, so language and URL
// in the two columns belong to one tag. The "_url" ending keeps the ids distinct.
Column hreflang_url_column(std::size_t number) {
  return Column{"hreflang_" + std::to_string(number) + "_url", "Hreflang " + std::to_string(number) + " URL",
                source::HreflangUrl{number - 1}, false};
}

// Blanks the built-in columns whose figure the store does not have yet, going by the column's id.
// Columns from other sources are left alone, and nothing changes once all figures are there. It
// must run before the rows are made, since cell_value looks only at the source.
void mark_pending_figures(std::vector<Column>& columns, store::LinkFigures figures) {
  if (figures == store::LinkFigures::all) return;
  for (Column& column : columns) {
    const auto* builtin = std::get_if<source::Builtin>(&column.source);
    if (builtin && !store::has_figure_named(figures, builtin_column_info(builtin->index).id)) {
      // Only the source is replaced, so the column keeps its id, label, place and numeric flag,
      // and the layout does not change. The assignment ends the life of the Builtin that the
      // pointer refers to, so it must not be read after this. The index is lost as well: to get
      // the figure later, the column has to be built anew.
      column.source = source::PendingFigure{};
    }
  }
}

// The branch is chosen at compile time for each kind of source. The final else takes whatever kind
// is not named before it and expects members called source and column, so a new kind of source
// needs its own branch ahead of it.
Cell cell_value(const Column& column, const core::PageRecord& record, const ExportContext& context) {
  const core::PageData* d = record.data ? &*record.data : nullptr;
  return std::visit(
      [&](const auto& s) -> Cell {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, source::Builtin>) {
          return builtin_cell(s.index, record, context);
        } else if constexpr (std::is_same_v<S, source::HreflangLang>) {
          // A page with fewer hreflang tags than the layout has columns gets Empty in the surplus
          // ones. The test of d must stay first, as the size is read through it.
          return d && s.entry < d->hreflang.size() ? Cell::TextOrEmpty(d->hreflang[s.entry].lang) : Cell();
        } else if constexpr (std::is_same_v<S, source::HreflangUrl>) {
          return d && s.entry < d->hreflang.size() ? Cell::TextOrEmpty(d->hreflang[s.entry].url) : Cell();
        } else if constexpr (std::is_same_v<S, source::SearchHit>) {
          if (!d) return Cell();
          // A null pointer means that no result was stored under this name, which differs from a
          // stored false. Only the null case can become "cut" or Empty; a stored result is shown
          // as it is.
          const bool* hit = d->custom_search.find(s.name);
          // A cut page's search that did not find its text has no verdict.
          return hit ? Cell::Bool(*hit) : d->size_cut_at ? Cell::Text("cut") : Cell();
        } else if constexpr (std::is_same_v<S, source::ExtractedValues>) {
          if (!d) return Cell();
          const auto* values = d->custom_extraction.find(s.name);
          return values ? joined(*values, " | ") : Cell();
        } else if constexpr (std::is_same_v<S, source::ScriptValue>) {
          if (!d) return Cell();
          const std::string* value = d->custom_js.find(s.name);
          return value ? Cell::TextOrEmpty(*value) : Cell();
        } else if constexpr (std::is_same_v<S, source::PluginValue>) {
          // Three nested lookups, by plugin, key and page URL, and a miss at any level gives
          // Empty. They use find so that a miss adds nothing to the maps.
          auto plugin = context.plugin_values.find(s.plugin_id);
          if (plugin == context.plugin_values.end()) return Cell();
          auto key = plugin->second.find(s.key);
          if (key == plugin->second.end()) return Cell();
          auto value = key->second.find(record.url);
          return value == key->second.end() ? Cell() : value_cell(value->second, column.numeric);
        } else if constexpr (std::is_same_v<S, source::PendingFigure>) {
          // An Empty cell keeps a figure that is not ready from being read as a real 0.
          return Cell();
        } else {
          // Imported values are keyed the other way round from plugin values: first by page URL,
          // then by the pair of source and column. Both end in value_cell, so the numeric flag of
          // the column decides how a number is written.
          auto url = context.imported.find(record.url);
          if (url == context.imported.end()) return Cell();
          auto value = url->second.find({s.source, s.column});
          return value == url->second.end() ? Cell() : value_cell(value->second, column.numeric);
        }
      },
      column.source);
}

// Gives exactly one cell per column, in the order of the columns, with Empty cells kept. A header
// made from the same vector therefore lines up with each row.
Row row_cells(const std::vector<Column>& columns, const core::PageRecord& record,
              const ExportContext& context) {
  Row row;
  row.reserve(columns.size());
  for (const Column& column : columns) row.push_back(cell_value(column, record, context));
  return row;
}

}  // namespace quarnel::exporting
