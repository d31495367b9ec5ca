/*
 * Builds one tab of a crawl as a header and a function that produces its rows when it is run. The
 * columns come from fixed lists of ids, joined for some tabs by names found in the crawl, and the
 * filter text is resolved once, before a row is made. What the cells need beyond the page record
 * is loaded into a shared ExportContext, and only when a column asks for it. The row function then
 * puts each record through in_tab and filter_matches and turns those that pass into cells. It
 * keeps a reference to the reader and the `pages` pointer, so both must outlive the table.
 */
#include "export/tab_table.h"

#include <map>
#include <memory>

#include "analysis/finding_catalogue.h"
#include "core/text/ascii.h"
#include "core/text/unicode.h"
#include "export/bot_hit_rows.h"
#include "export/export_helpers.h"
#include "export/page_rows.h"

namespace quarnel::exporting {

std::string bot_hits_tab_filter_message(std::string_view filter) {
  return "the Bot hits tab has no filter '" + std::string(filter) + "': export it without a filter";
}

namespace {

using core::Tab;

// These six open every tab except internal, which lists the same ids itself in another order, and
// logs, which has no columns here.
const char* const kBase[] = {"address", "content_type", "status_code", "status", "indexability",
                             "indexability_status"};

// Every tab whose figures a cut at the page size limit leaves short (the
// title, description, headings, words, structured data) ends with the cut
// column, so that its empty or low cells are never read as the page's own.
std::vector<std::string_view> own_columns(Tab tab) {
  // The order of the ids is the order of the columns in the file. There is no default case, so a
  // compiler that checks switches over enums can point out a tab that was left out.
  switch (tab) {
    case Tab::internal:
      return {"address", "status_code", "status", "indexability", "indexability_status", "content_type",
              "title_1", "title_1_px", "meta_description_1", "h1_1", "word_count", "size", "response_time",
              "crawl_depth", "inlinks", "outlinks", "link_score", "canonical_1", "meta_robots_1", "language",
              "title_1_length", "meta_description_1_length", "meta_description_1_px", "meta_keywords_1",
              "meta_keywords_1_length", "h1_1_length", "h1_2", "h1_2_length", "h2_1", "h2_1_length", "h2_2",
              "h2_2_length", "x_robots_tag_1", "meta_refresh_1", "rel_next_1", "rel_prev_1", "sentence_count",
              "avg_words_per_sentence", "flesch", "readability", "text_ratio", "unique_inlinks", "pct_total",
              "external_outlinks", "closest_similarity", "near_duplicate", "exact_duplicate", "spelling_errors",
              "redirect_uri", "redirect_type", "last_modified", "in_sitemap", "hash", "page_cut"};
    case Tab::external:
      return {"size", "crawl_depth", "inlinks", "unique_inlinks", "pct_total", "response_time", "redirect_uri",
              "redirect_type", "hash"};
    case Tab::security:
      return {"protocol", "hsts", "x_content_type_options", "x_frame_options", "referrer_policy", "csp",
              "insecure_resources", "inlinks", "page_cut"};
    case Tab::response_codes:
      return {"inlinks", "unique_inlinks", "response_time", "redirect_uri", "redirect_type", "blocked_by_robots"};
    case Tab::url:
      return {"url_length", "url_uppercase", "url_underscores", "url_spaces", "url_parameters", "url_non_ascii",
              "url_multiple_slashes", "url_repetitive_path", "crawl_depth", "inlinks"};
    case Tab::page_titles:
      return {"title_1", "title_1_length", "title_1_px", "title_2", "title_2_length", "title_occurrences", "page_cut"};
    case Tab::meta_description:
      return {"meta_description_1", "meta_description_1_length", "meta_description_1_px", "meta_description_2",
              "meta_description_2_length", "meta_description_occurrences", "page_cut"};
    case Tab::meta_keywords:
      return {"meta_keywords_1", "meta_keywords_1_length", "meta_keywords_occurrences", "page_cut"};
    case Tab::h1: return {"h1_1", "h1_1_length", "h1_2", "h1_2_length", "h1_occurrences", "page_cut"};
    case Tab::h2: return {"h2_1", "h2_1_length", "h2_2", "h2_2_length", "h2_occurrences", "page_cut"};
    case Tab::content:
      return {"word_count", "sentence_count", "avg_words_per_sentence", "flesch", "readability", "text_ratio",
              "closest_similarity", "near_duplicate", "exact_duplicate", "spelling_errors", "language",
              "main_keyword", "hash", "page_cut"};
    case Tab::images: return {"size", "crawl_depth", "inlinks", "unique_inlinks", "response_time"};
    case Tab::canonicals:
      return {"canonical_1", "canonical_occurrences", "canonical_relative", "canonical_status", "page_cut"};
    case Tab::directives:
      return {"meta_robots_1", "meta_robots_2", "x_robots_tag_1", "x_robots_tag_2", "index_noindex",
              "follow_nofollow", "noarchive", "nosnippet", "noimageindex", "max_snippet", "max_image_preview",
              "max_video_preview", "unavailable_after", "directives_outside_head", "page_cut"};
    // The rest of this tab, the numbered language and URL pairs and then page_cut, is added by
    // default_tab_columns.
    case Tab::hreflang: return {"hreflang_occurrences"};
    case Tab::javascript:
      return {"rendered", "rendered_size", "console_messages", "console_errors", "has_screenshot", "size", "page_cut"};
    case Tab::links:
      return {"crawl_depth", "link_score", "inlinks", "unique_inlinks", "outlinks", "external_outlinks", "page_cut"};
    case Tab::amp: return {"amp_html", "is_amp", "canonical_1", "page_cut"};
    case Tab::structured_data:
      return {"sd_total_types", "sd_types", "sd_json_ld", "sd_microdata", "sd_rdfa", "sd_errors",
              "sd_error_messages", "page_cut"};
    case Tab::social:
      return {"og_title", "og_description", "og_image", "og_url", "og_type", "twitter_card", "twitter_title",
              "twitter_description", "twitter_image", "page_cut"};
    case Tab::sitemaps: return {"in_sitemap", "inlinks", "crawl_depth"};
    case Tab::mobile: return {"viewport", "viewport_missing", "mobile_alternate", "page_cut"};
    case Tab::accessibility:
      return {"language", "axe_violations", "axe_critical", "axe_serious", "axe_moderate", "axe_minor",
              "axe_rules", "page_cut"};
    case Tab::validation:
      return {"has_head", "head_count", "body_count", "elements_outside_head", "directives_outside_head",
              "charset", "viewport", "page_cut"};
    // Their columns are the names found in the crawl, which tab_columns adds.
    case Tab::custom_search:
    case Tab::custom_extraction: return {};
    // This id makes build_tab_table count the tab's findings for each URL.
    case Tab::custom_js: return {"issues"};
    case Tab::performance:
      return {"lcp_ms", "lcp_element", "cls", "tbt_ms", "fcp_ms", "ttfb_ms", "load_ms", "page_weight_bytes",
              "request_count", "performance_profile"};
    case Tab::geo:
      return {"word_count", "h2_occurrences", "in_page_anchors", "table_occurrences", "list_occurrences", "page_cut"};
    // This tab takes its header from logs_tab_header and its rows from logs_tab_rows.
    case Tab::logs: return {};
  }
  return {};
}

// The id must be that of a built-in column: the index is used without a check for a failed lookup.
void add_builtin(std::vector<Column>& columns, std::string_view id) {
  columns.push_back(builtin_column(*builtin_column_index(id)));
}

std::uint16_t page_status(const core::PageRecord& r) { return shown_status(r); }

// Leaves out only ids that the catalogue knows as plain filters. An id it doesn't know counts as a
// finding.
bool is_catalogue_finding_or_unknown(std::string_view id) {
  const analysis::FilterDef* def = analysis::find_filter(id);
  return def == nullptr || def->is_finding;
}

// Adds one for each stored finding, so a URL with two findings under the prefix gets 2, and a URL
// without any has no entry. The caller ends the prefix with a dot, which keeps a tab's key from
// matching a longer key that begins with it.
store::StoreResult<void> count_findings_by_url(store::CrawlReader& reader, std::string_view prefix,
                                               std::unordered_map<std::string, std::uint32_t>& counts) {
  auto findings = reader.all_findings();
  if (!findings) return core::fail(std::move(findings).error());
  for (const store::Finding& f : *findings) {
    if (!f.issue_id.starts_with(prefix) || !is_catalogue_finding_or_unknown(f.issue_id)) continue;
    ++counts[f.url];
  }
  return {};
}

// A stored value names its column by position, so the column lists of all sources are read first
// and then used to turn each position into a name. The values end up under URL, source name and
// column name, the same two names that an ImportedValue column carries.
store::StoreResult<void> load_imported_values(store::CrawlReader& reader, ExportContext& context) {
  auto sources = reader.import_sources();
  if (!sources) return core::fail(std::move(sources).error());
  std::map<std::string, std::vector<store::ImportColumn>> columns;
  bool any = false;
  for (const store::ImportSource& source : *sources) {
    auto cols = reader.import_columns(source.name);
    if (!cols) return core::fail(std::move(cols).error());
    any = any || !cols->empty();
    columns[source.name] = std::move(*cols);
  }
  // With no columns in any source there is nothing a value could belong to, so the pass over the
  // values is saved.
  if (!any) return {};
  return reader.all_import_values([&](const store::ImportValue& v) {
    auto source = columns.find(v.source);
    // A value of an unlisted source, or at a position past the source's columns, is skipped. With
    // two columns the positions 0 and 1 are kept and 2 is not. Returning true goes on to the next
    // value.
    if (source == columns.end() || v.position >= source->second.size()) return true;
    // The text is kept beside the number, and the flag tells a real 0 from a value without a
    // number. A later value for the same URL, source and column replaces the earlier one.
    context.imported[v.url][{v.source, source->second[v.position].name}] =
        ValueCell{v.number.has_value(), v.number.value_or(0), v.text};
    return true;
  });
}

// The link table's share of the columns that show a page's links (the
// crawler stores records without them): one pass over the table's links of
// the kinds the columns show, filtered in the table, so only the pages with
// such links take room.
store::StoreResult<void> load_table_links(store::CrawlReader& reader, const std::vector<Column>& columns,
                                          ExportContext& context) {
  std::vector<core::LinkKind> kinds;
  bool insecure = false;
  // Columns of other sources, such as imported values, never need the link table, so only built-in
  // ones are looked at. A tab without any of these four ids causes no read at all.
  for (const Column& c : columns) {
    const auto* b = std::get_if<source::Builtin>(&c.source);
    if (!b) continue;
    const std::string_view id = builtin_column_info(b->index).id;
    if (id == "rel_next_1") kinds.push_back(core::LinkKind::next);
    if (id == "rel_prev_1") kinds.push_back(core::LinkKind::prev);
    if (id == "mobile_alternate") kinds.push_back(core::LinkKind::mobile_alt);
    insecure = insecure || id == "insecure_resources";
  }
  auto& table = context.table_links;
  if (!kinds.empty()) {
    auto read = reader.links_of_kinds(kinds, "", [&](const core::Link& link) {
      TableLinks& page = table[link.from];
      // The last branch can take everything else as a mobile alternate because only the kinds
      // collected above are asked for. If another kind is added to `kinds`, it needs its own
      // branch here.
      std::string& target = link.kind == core::LinkKind::next   ? page.next
                            : link.kind == core::LinkKind::prev ? page.prev
                                                                : page.mobile_alternate;
      if (target.empty()) target = link.to;  // the first one, as in the record
      return true;
    });
    if (!read) return read;
  }
  if (insecure) {
    auto read = reader.links_of_kinds(kLoadedResourceKinds, "http://", [&](const core::Link& link) {
      ++table[link.from].insecure_resources;
      return true;
    });
    if (!read) return read;
  }
  return {};
}

// Tries the meanings of a filter in a fixed order: blank or "all" means no filter, then comes the
// exact id of a stored finding, then a quick filter name, and whatever is left selects nothing. A
// failed read is reported through `error`; the Nothing returned with it only fills the place, so
// the caller must look at `error` first.
TabFilter resolve(store::CrawlReader& reader, const std::optional<std::string>& filter,
                  core::Result<void, core::CoreError>& error) {
  const std::string_view text = filter ? core::text::trim_white_space(*filter) : std::string_view();
  if (text.empty() || core::text::ascii_iequals(text, "all")) return tab_filter::None{};
  // The findings are read only once the filter is known to be more than blank or "all", so a plain
  // export doesn't pay for them.
  auto findings = reader.all_findings();
  if (!findings) {
    error = core::fail(std::move(findings).error());
    return tab_filter::Nothing{};
  }
  tab_filter::FindingUrls set;
  for (const store::Finding& f : *findings) {
    // The id has to match exactly, letter case included. The quick filter name below is lowered
    // first, so "internal.HTML" still works as "html".
    if (f.issue_id == text) set.urls.insert(f.url);
  }
  if (!set.urls.empty()) return set;
  // Cuts at the last dot or slash: in "internal.html" the dot is at 8, so the name starts at 9 and
  // is "html". A text that ends in a dot leaves an empty name, which no quick filter has.
  const std::size_t cut = text.find_last_of("./");
  const std::string name = core::text::ascii_lower(cut == std::string_view::npos ? text : text.substr(cut + 1));
  // The empty record only serves to ask whether the name is known. The test is whether there is an
  // answer, not what it is, so a known name that answers false here still becomes a Quick filter.
  if (quick_filter_matches(name, core::PageRecord{})) return tab_filter::Quick{name};
  return tab_filter::Nothing{};
}

}  // namespace

// The columns that are the same for every crawl, so no reader is needed. Columns named by the
// crawl's own data are missing from this list; tab_columns appends them.
std::vector<Column> default_tab_columns(Tab tab) {
  std::vector<Column> columns;
  if (tab == Tab::logs) return columns;
  if (tab != Tab::internal) {
    for (const char* id : kBase) add_builtin(columns, id);
  }
  for (std::string_view id : own_columns(tab)) add_builtin(columns, id);
  if (tab == Tab::hreflang) {
    // Five pairs, numbered from 1, whatever the crawl holds. With the six base columns, the
    // occurrences and page_cut the tab has 18 columns.
    for (std::size_t n = 1; n <= 5; ++n) {
      columns.push_back(hreflang_lang_column(n));
      columns.push_back(hreflang_url_column(n));
    }
    add_builtin(columns, "page_cut");  // last, as in every tab of the page's text
  }
  return columns;
}

store::StoreResult<std::vector<Column>> tab_columns(store::CrawlReader& reader, Tab tab) {
  std::vector<Column> columns = default_tab_columns(tab);
  if (tab == Tab::custom_search || tab == Tab::custom_extraction || tab == Tab::custom_js) {
    // A set, so a name used on many pages gives one column and the columns come out sorted by
    // name, whatever order the pages are stored in.
    std::set<std::string> names;
    // Reads every page record once just to learn the names, before any row is made. For a large
    // crawl this is a full extra pass, and these three tabs alone cause it.
    auto walked = reader.all_page_records([&](const core::PageRecord& r) {
      if (!r.data) return true;
      if (tab == Tab::custom_search) {
        for (const auto& [name, value] : r.data->custom_search) names.insert(name);
      } else if (tab == Tab::custom_extraction) {
        for (const auto& [name, value] : r.data->custom_extraction) names.insert(name);
      } else {
        for (const auto& [name, value] : r.data->custom_js) names.insert(name);
      }
      return true;
    });
    if (!walked) return core::fail(std::move(walked).error());
    const std::string prefix = std::string(core::tab_key(tab)) + ":";
    // The tab key before the colon keeps the ids of the three tabs apart: the name "a" becomes
    // "custom_search:a", while its label in the header is just "a".
    for (const std::string& name : names) {
      ColumnSource source = tab == Tab::custom_search       ? ColumnSource(source::SearchHit{name})
                            : tab == Tab::custom_extraction ? ColumnSource(source::ExtractedValues{name})
                                                            : ColumnSource(source::ScriptValue{name});
      columns.push_back(Column{prefix + name, name, std::move(source), false});
    }
  } else if (tab == Tab::internal) {
    auto sources = reader.import_sources();
    if (!sources) return core::fail(std::move(sources).error());
    for (const store::ImportSource& s : *sources) {
      auto cols = reader.import_columns(s.name);
      if (!cols) return core::fail(std::move(cols).error());
      // The id of an imported column uses a colon and a slash as separators, as in
      // "imported:gsc/clicks". A source or column whose name holds either would make the id
      // ambiguous, so it gets no column.
      if (s.name.find_first_of(":/") != std::string::npos) continue;
      for (const store::ImportColumn& c : *cols) {
        if (c.name.find_first_of(":/") != std::string::npos) continue;
        columns.push_back(Column{"imported:" + s.name + "/" + c.name, s.name + ": " + c.name,
                                 source::ImportedValue{s.name, c.name}, c.numeric});
      }
    }
  }
  return columns;
}

// No value means that the name is unknown, and resolve relies on this. Whether there is an answer
// must therefore depend on the name alone and never on the record. The names are compared in lower
// case, so the caller lowers them first.
std::optional<bool> quick_filter_matches(std::string_view name, const core::PageRecord& r) {
  using core::ResourceType;
  const ResourceType type = r.resource_type;
  if (name == "html") return type == ResourceType::html;
  if (name == "js" || name == "javascript") return type == ResourceType::js;
  if (name == "css") return type == ResourceType::css;
  if (name == "pdf") return type == ResourceType::pdf;
  if (name == "image" || name == "images") return type == ResourceType::image;
  if (name == "media") return type == ResourceType::media;
  if (name == "font" || name == "fonts") return type == ResourceType::font;
  // Wider than the type of the same name: it also takes in media and fonts, which have filters of
  // their own, and unknown types.
  if (name == "other") {
    return type == ResourceType::media || type == ResourceType::font || type == ResourceType::other ||
           type == ResourceType::unknown;
  }
  if (name == "unknown") return type == ResourceType::unknown;
  if (name == "https") return r.url.starts_with("https://");
  if (name == "internal") return r.is_internal;
  if (name == "external") return !r.is_internal;
  if (name == "indexable") return r.indexability == core::Indexability::indexable;
  if (name == "nonindexable" || name == "non_indexable" || name == "non-indexable") {
    return r.indexability == core::Indexability::non_indexable;
  }
  if (name == "blocked" || name == "blocked_by_robots" || name == "blocked_by_robots_txt") {
    return r.blocked_by_robots;
  }
  if (name == "in_sitemap") return r.in_sitemap;
  // A URL blocked by robots rules was not requested for that reason, so it has no status but
  // doesn't count as a missing response.
  if (name == "no_response") return page_status(r) == 0 && !r.blocked_by_robots;
  if (name.size() >= 3) {
    // Looks only at the end of the name, so "4xx" and "client_error_4xx" are the same filter.
    // "1xx" is not among the four, so a name that ends with it stays unknown.
    const std::string_view tail = name.substr(name.size() - 3);
    if (tail == "2xx" || tail == "3xx" || tail == "4xx" || tail == "5xx") {
      const std::uint16_t s = page_status(r);
      // Without a status the page is in no class. The answer is false and not empty because the
      // name itself is known.
      if (s == 0) return false;
      // Every status outside 100 to 499 (a non-standard 1 to 99 included) is 5xx.
      const char cls = s >= 100 && s <= 199   ? '1'
                       : s >= 200 && s <= 299 ? '2'
                       : s >= 300 && s <= 399 ? '3'
                       : s >= 400 && s <= 499 ? '4'
                                              : '5';
      return cls == tail[0];
    }
  }
  return std::nullopt;
}

// Says whether a page belongs to the tab at all; filter_matches then decides on the filter, and a
// row needs both. A finding id and in_sitemap go past the tab's own rule, so "h1.missing" on the
// external tab still lists internal pages.
bool in_tab(Tab tab, const TabFilter& filter, const core::PageRecord& r) {
  if (std::holds_alternative<tab_filter::FindingUrls>(filter)) return true;
  if (const auto* q = std::get_if<tab_filter::Quick>(&filter); q && q->name == "in_sitemap") return true;
  switch (tab) {
    case Tab::internal:
    case Tab::security:
    case Tab::url: return r.is_internal;
    case Tab::external: return !r.is_internal;
    case Tab::response_codes: return true;
    case Tab::images: return r.is_internal && r.resource_type == core::ResourceType::image;
    case Tab::sitemaps: return r.in_sitemap;
    // The tabs about page content: internal URLs that are HTML, or that have parsed page data
    // whatever their type.
    default: return r.is_internal && (r.resource_type == core::ResourceType::html || r.data.has_value());
  }
}

// Falls through to false for Nothing, which is how an unknown filter gives a table with a header
// and no rows.
bool filter_matches(const TabFilter& filter, const core::PageRecord& r) {
  if (std::holds_alternative<tab_filter::None>(filter)) return true;
  if (const auto* set = std::get_if<tab_filter::FindingUrls>(&filter)) return set->urls.count(r.url) != 0;
  if (const auto* q = std::get_if<tab_filter::Quick>(&filter)) return quick_filter_matches(q->name, r).value_or(false);
  return false;
}

// Everything that can fail before the rows are read, from the filter to the lookups, is done here,
// so such an error comes back before the caller opens an output file. Errors in reading the page
// records for the rows come later, from the row function.
core::Result<Table, core::CoreError> build_tab_table(store::CrawlReader& reader, Tab tab,
                                                     const std::optional<std::string>& filter,
                                                     store::CrawlFile* pages) {
  // The logs tab has rows of its own kind and leaves before the page columns and filters. Its
  // filter may only be blank, "all" or "logs.all"; anything else is refused, where other tabs
  // would give an empty table.
  if (tab == Tab::logs) {
    const std::string_view text = filter ? core::text::trim_white_space(*filter) : std::string_view();
    if (!text.empty() && !core::text::ascii_iequals(text, "all") && !core::text::ascii_iequals(text, "logs.all")) {
      return core::fail(core::CoreError::config(bot_hits_tab_filter_message(text)));
    }
    return Table{logs_tab_header(), std::make_unique<StreamedRows>([&reader](const RowSink& sink) {
                   return logs_tab_rows(reader, sink);
                 })};
  }
  auto columns = tab_columns(reader, tab);
  if (!columns) return core::fail(std::move(columns).error());
  auto figures = store::link_figures(reader);
  if (!figures) return core::fail(std::move(figures).error());
  // Runs before the labels are copied and the columns are moved, so the header and the cells work
  // from the same marked columns.
  mark_pending_figures(*columns, *figures);
  // A default-made result stands for success. resolve overwrites it only when reading the findings
  // fails, so `!error` below means that it did.
  core::Result<void, core::CoreError> error;
  TabFilter resolved = resolve(reader, filter, error);
  if (!error) return core::fail(std::move(error).error());

  // Shared with the row function, which runs after this call has returned and keeps its own
  // pointer to the loaded values.
  auto context = std::make_shared<ExportContext>();
  context->pages_rendered = reader.crawl_config().render == core::RenderMode::java_script;
  auto page_count = reader.page_count();
  if (!page_count) return core::fail(std::move(page_count).error());
  context->total = *page_count;
  bool wants_counts = false;
  bool wants_imported = false;
  // Finds out which lookups the columns need, so that a tab without an "issues" or imported column
  // skips those reads.
  for (const Column& c : *columns) {
    if (const auto* b = std::get_if<source::Builtin>(&c.source); b && builtin_column_info(b->index).id == "issues") {
      wants_counts = true;
    }
    wants_imported = wants_imported || std::holds_alternative<source::ImportedValue>(c.source);
  }
  if (wants_counts) {
    auto counted = count_findings_by_url(reader, std::string(core::tab_key(tab)) + ".", context->finding_counts);
    if (!counted) return core::fail(std::move(counted).error());
  }
  if (wants_imported) {
    if (auto loaded = load_imported_values(reader, *context); !loaded) return core::fail(std::move(loaded).error());
  }
  if (auto loaded = load_table_links(reader, *columns, *context); !loaded) return core::fail(std::move(loaded).error());

  // The labels are copied out first because the columns are moved into the row function just
  // below.
  std::vector<std::string> header;
  for (const Column& c : *columns) header.push_back(c.label);
  auto produce = [&reader, pages, tab, filter = std::move(resolved), columns = std::move(*columns),
                  context](const RowSink& sink) -> WriteStatus {
    // A page outside the tab or the filter gives no row. The cheap checks come first, so cells are
    // made only for pages that are shown.
    const PageRowMap map = [&](const core::PageRecord& r) -> std::optional<Row> {
      if (!in_tab(tab, filter, r) || !filter_matches(filter, r)) return std::nullopt;
      return row_cells(columns, r, *context);
    };
    // Both ways use the same map and sink. `pages` may be given only when the reader would hand
    // out that file's records unchanged, otherwise the rows would differ from what the reader
    // shows.
    return pages ? map_page_rows(*pages, map, sink) : map_page_rows(reader, map, sink);
  };
  return Table{std::move(header), std::make_unique<StreamedRows>(std::move(produce))};
}

}  // namespace quarnel::exporting
