/*
 * Turns one page record at a time into report output. Functions given a RowVisit build rows and
 * hand them to its sink at once, returning false when the sink refuses one so that the walk can
 * end there. The tally functions and collect_canonical_pairs only add to an accumulator owned by
 * the caller and return true whatever the record holds. A record that a report does not cover also
 * returns true, since false would end the walk early. Results build up in that visit or
 * accumulator, so one object has to serve the whole walk.
 */
#include "export/reports/record_visitors.h"

#include <set>

#include "core/indexability/canonical_reading.h"
#include "core/records/page_cut.h"
#include "core/records/structured_data.h"
#include "core/text/ascii.h"
#include "core/url_utils/url_utils.h"
#include "export/export_helpers.h"

namespace quarnel::exporting {

std::string_view console_level(std::string_view line) {
  // The order of the tests decides: "warning: uncaught" is an Error, because "uncaught" is looked
  // for before the warn prefix. The prefixes must stand at the very start, so "  error" with
  // leading spaces comes out as Info.
  const std::string lower = core::text::ascii_lower(line);
  if (lower.starts_with("error") || lower.starts_with("[error")) return "Error";
  if (lower.find("uncaught") != std::string::npos) return "Error";
  if (lower.starts_with("warn") || lower.starts_with("[warn")) return "Warning";
  return "Info";
}

bool console_message_rows(RowVisit& visit, const core::PageRecord& record) {
  for (const std::string& line : record.fetch.console_log) {
    if (!visit.write(Row{Cell::TextOrEmpty(record.url), Cell::Text(std::string(console_level(line))),
                         Cell::TextOrEmpty(line)})) {
      return false;
    }
  }
  return true;
}

std::set<std::string> start_page_urls(const core::CrawlConfig& config) {
  std::set<std::string> out;
  for (const std::string& text : config.start_urls) {
    // Normalising with the crawl's own config gives the spelling that orphan_page_rows compares
    // with record URLs. Entries that fail or give no URL are left out.
    auto url = core::url_utils::normalize_url(std::nullopt, text, config);
    if (url && *url) out.insert(std::move(**url));
  }
  return out;
}

bool orphan_page_rows(RowVisit& visit, const std::set<std::string>& start_pages, const core::PageRecord& record) {
  if (record.resource_type != core::ResourceType::html || !record.is_internal || record.inlinks != 0 ||
      record.unique_inlinks != 0 || start_pages.contains(record.url)) {
    return true;
  }
  // Only records with zero inlinks get this far, which is why the last column can be a constant.
  return visit.write(Row{Cell::TextOrEmpty(record.url), Cell::Int(shown_status(record)),
                         Cell::Text(record.indexability == core::Indexability::non_indexable ? "Non-indexable"
                                                                                             : "Indexable"),
                         Cell::Text(record.in_sitemap ? "Sitemap" : "Crawl"), depth_cell(record.depth),
                         Cell::Int(0)});
}

std::string_view snippet_status(std::uint64_t length, std::optional<std::uint32_t> width, std::uint64_t max_chars,
                                std::uint64_t min_chars, std::uint32_t max_px, std::uint32_t min_px) {
  // Zero length wins over any width, and going over a limit wins over falling below a minimum.
  // With 25 to 65 characters and 220 to 600 pixels, length 24 at 610 pixels is "Over limit",
  // though 24 is also too short. Without a width only the length is judged.
  if (length == 0) return "Missing";
  if (length > max_chars) return "Over limit";
  if (width && *width > max_px) return "Over limit";
  if (length < min_chars || (width && *width < min_px)) return "Below minimum";
  return "Good";
}

namespace {
Cell optional_width(const std::optional<std::uint32_t>& px) { return px ? Cell::Int(*px) : Cell(); }
}  // namespace

bool snippet_length_rows(RowVisit& visit, const core::Thresholds& t, const core::PageRecord& record) {
  if (!record.is_internal || !record.data) return true;
  const core::PageData& d = *record.data;
  // Only the first title and description count: an empty first one has length 0 even when a later
  // one holds text.
  const std::string title = d.titles.empty() ? std::string() : d.titles.front();
  const std::string desc = d.meta_descriptions.empty() ? std::string() : d.meta_descriptions.front();
  const std::uint64_t title_len = char_count(title);
  const std::uint64_t desc_len = char_count(desc);
  const bool cut = core::cut_short(d);
  const auto status = [cut](std::uint64_t length, std::string_view verdict) {
    return Cell::Text(std::string(length == 0 && cut ? kSnippetPastCut : verdict));
  };
  return visit.write(Row{
      Cell::TextOrEmpty(record.url), Cell::TextOrEmpty(title), count_cell(title_len), optional_width(record.title_px),
      status(title_len, snippet_status(title_len, record.title_px, t.title_max_chars, t.title_min_chars,
                                       t.title_max_px, t.title_min_px)),
      Cell::TextOrEmpty(desc), count_cell(desc_len), optional_width(record.desc_px),
      status(desc_len, snippet_status(desc_len, record.desc_px, t.desc_max_chars, t.desc_min_chars,
                                      t.desc_max_px, t.desc_min_px)),
      d.h1.empty() ? Cell() : Cell::TextOrEmpty(d.h1.front())});
}

bool tally_structured_data(StructuredDataTally& tally, const core::PageRecord& record) {
  if (!record.is_internal || !record.data) return true;
  const core::StructuredData& s = record.data->structured;
  if (!s.types.empty()) ++tally.pages_with_types;
  // Microdata and RDFa tokens are usually full type URLs; they are counted
  // under the short name `types` holds, so that a microdata Person is one
  // type and is not taken for JSON-LD.
  auto short_names = [](const std::vector<std::string>& tokens) {
    std::set<std::string> names;
    for (const std::string& token : tokens) names.insert(core::short_type_name(token));
    // A token that shortens to nothing must not open a nameless row in the tally.
    names.erase(std::string());
    return names;
  };
  const std::set<std::string> microdata = short_names(s.microdata_types);
  const std::set<std::string> rdfa = short_names(s.rdfa_types);
  // Merging into one set counts a type once per page in `urls`, however often it is repeated.
  // JSON-LD gets what neither other syntax claims, while a type in both microdata and RDFa raises
  // both counts, so the three can add up to more than `urls`.
  std::set<std::string> all(s.types.begin(), s.types.end());
  all.insert(microdata.begin(), microdata.end());
  all.insert(rdfa.begin(), rdfa.end());
  for (const std::string& type : all) {
    StructuredTypeCounts& counts = tally.types[type];
    ++counts.urls;
    const bool in_microdata = microdata.contains(type);
    const bool in_rdfa = rdfa.contains(type);
    if (in_microdata) ++counts.microdata_urls;
    if (in_rdfa) ++counts.rdfa_urls;
    if (!in_microdata && !in_rdfa) ++counts.json_ld_urls;
  }
  for (const std::string& error : s.parse_errors) {
    tally.errors.push(Row{Cell::TextOrEmpty(record.url), Cell::TextOrEmpty(error)});
  }
  return true;
}

bool tally_response_headers(ResponseHeaderTally& tally, const core::PageRecord& record) {
  if (record.fetch.headers.empty()) return true;
  ++tally.pages_with_headers;
  std::set<std::string> seen;
  for (const auto& [name, value] : record.fetch.headers) {
    std::string key = core::text::ascii_lower(name);
    // `seen` holds the page count to one per name, while the value count below rises for each
    // header: X-A: 1 sent twice is one page and two occurrences. try_emplace leaves an existing
    // entry alone, so the first spelling received stays.
    if (seen.insert(key).second) {
      auto [it, added] = tally.names.try_emplace(key, name, 0);
      ++it->second.second;
    }
    ++tally.values[key][value];
  }
  return true;
}

bool collect_canonical_pairs(CanonicalPairs& pairs, const core::PageRecord& record) {
  if (!record.data) return true;
  core::CanonicalReading canonical = core::read_canonical(record.data->canonicals, record.url);
  if (canonical.state == core::CanonicalState::elsewhere) pairs.emplace_back(record.url, std::move(canonical.target));
  return true;
}

}  // namespace quarnel::exporting
