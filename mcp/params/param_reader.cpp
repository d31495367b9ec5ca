// The declarations of every parameter record: field order, JSON kinds,
// which fields are required or defaulted, and the description texts the
// input schemas carry.
#include "mcp/params/param_reader.h"

#include "core/export_options/export_ids.h"
#include "mcp/params/param_decl.h"

namespace quarnel::mcp {

using core::json::OptionalCodec;
using core::json::UsizeCodec;
using OptSize = OptionalCodec<UsizeCodec>;

namespace {

// Builds the schema of a closed id list from JsonEnum<E>::names, giving {"type": "string", "enum":
// [...]}. The ids keep the order of `names`, and an id added there appears in the schema with no
// change here. E needs a JsonEnum specialisation that is visible at this point.
template <class E>
core::json::Value id_schema() {
  core::json::Array ids;
  for (std::string_view id : core::json::JsonEnum<E>::names) ids.emplace_back(id);
  core::json::Object o;
  o.insert_or_assign("type", "string");
  // The array is moved into the object, so `ids` must not be read after this line.
  o.insert_or_assign("enum", std::move(ids));
  return o;
}

// Adapter that gives tab_schema the signature with_schema is handed below. The definitions
// argument is unnamed because nothing is registered in it: the id list is written in full at each
// field that uses it instead of being referred to by name.
core::json::Value tab_field_schema(SchemaDefs&) {
  return tab_schema();
}
core::json::Value bulk_field_schema(SchemaDefs&) {
  return bulk_schema();
}
core::json::Value report_field_schema(SchemaDefs&) {
  return report_schema();
}

// Texts shared by many records, kept here so the same field reads alike in each schema. The
// numbers in them are words for the caller: changing 50 or 200 here alters the description, not a
// limit applied elsewhere.
constexpr std::string_view kCrawlId = "Crawl id.";
constexpr std::string_view kRowsToSkip = "Rows to skip (default 0).";
constexpr std::string_view kRowsToReturn = "Rows to return (default 50, max 200).";

}  // namespace

// Non-template entry points for the three id lists. The templates and adapters above sit in an
// unnamed namespace, so code outside this file reaches the lists through these functions. Each
// call builds a new value.
core::json::Value tab_schema() {
  return id_schema<core::Tab>();
}
core::json::Value bulk_schema() {
  return id_schema<core::BulkExportId>();
}
core::json::Value report_schema() {
  return id_schema<core::ReportId>();
}

// Crawl runs and configuration.

template <>
struct ParamDecl<StartCrawlParams> {
  using T = StartCrawlParams;
  // Each describe() ties a JSON key to a member through a member pointer, in the order the fields
  // are to appear. Key and member are written separately, so renaming the member leaves the key
  // that callers send untouched. The first string is the record's own name.
  static ParamDesc<T> describe() {
    // `threads` names its codec, an optional unsigned size; the fields that name none leave the
    // choice to `param`. Conditions that span fields, such as `list_file` belonging to list mode
    // or `urls` being taken exactly in that mode, are expressed in the description texts and not
    // in the declaration. `overrides` is the way in for settings that have no field of their own,
    // so a setting added there needs no change here.
    return params<T>(
        "StartCrawlParams",
        param<&T::url>("url",
                       "A single start URL (https://www.example.com). Use `urls` for several."),
        param<&T::urls>("urls",
                        "Several start URLs. With `mode: \"list\"` exactly these URLs are crawled "
                        "(no link following)."),
        param<&T::profile>("profile",
                           "Name of a saved configuration profile (see `get_config`) used as the "
                           "base configuration."),
        param<&T::name>("name", "Label used in the crawl file name instead of the host name."),
        param<&T::mode>("mode",
                        "`site` (default: follow links from the start URL) or `list` (crawl only "
                        "the given URLs)."),
        param<&T::max_urls>("max_urls",
                            "Stop after this many URLs (at least 1). Defaults to 10000 when no "
                            "profile sets it."),
        param<&T::max_depth>("max_depth",
                             "Maximum click depth from the start URL (0 = start page only)."),
        param<&T::render_js>("render_js",
                             "Render pages with headless Chromium (needed for JavaScript-built "
                             "sites; slower). Check `chromium_status` first."),
        param<&T::threads, OptSize>(
            "threads",
            "Parallel fetch workers (1-512, default 4). Keep low for sites you do not own."),
        param<&T::robots>("robots",
                          "`respect` (default), `ignore` or `ignore_but_report` the site's "
                          "robots.txt."),
        param<&T::include>("include", "Regexes: only URLs matching one of them are crawled."),
        param<&T::exclude>("exclude", "Regexes: URLs matching one of them are skipped."),
        param<&T::user_agent>("user_agent", "User-Agent header to send."),
        param<&T::list_file>("list_file",
                             "List mode only: path of a .txt/.csv/.xlsx file or a sitemap .xml "
                             "whose URLs are crawled."),
        param<&T::overrides>("overrides",
                             "Any other CrawlConfig fields by name, e.g. {\"crawl_subdomains\": "
                             "true, \"max_rps\": 2.0}. Use `get_config` to see all fields."));
  }
};

// Adds a waiting time to the crawl id so that one call can take the place of several status polls.
template <>
struct ParamDecl<CrawlStatusParams> {
  using T = CrawlStatusParams;
  static ParamDesc<T> describe() {
    // The \n inside the text is a real line break in the description string. Adjacent literals are
    // joined without a separator, so each piece has to carry its own trailing space or break.
    return params<T>("CrawlStatusParams", param<&T::crawl_id>("crawl_id", kCrawlId),
                     param<&T::wait_seconds>(
                         "wait_seconds",
                         "Wait up to this many seconds (max 120) for the crawl to leave the "
                         "running/analysing state before answering.\nSaves polling round trips. "
                         "Default 0 (answer immediately)."));
  }
};

template <>
struct ParamDecl<CrawlIdParams> {
  using T = CrawlIdParams;
  // The id text differs from kCrawlId because it also tells the caller which tools hand out ids.
  static ParamDesc<T> describe() {
    return params<T>("CrawlIdParams",
                     param<&T::crawl_id>("crawl_id",
                                         "Crawl id as returned by `start_crawl` / `list_crawls`."));
  }
};

template <>
struct ParamDecl<ResumeCrawlParams> {
  using T = ResumeCrawlParams;
  // `crawl_id` and `path` are two ways to name the same crawl: one that is open already, or a
  // saved file that is opened first. The choice between them is described in the texts; the
  // declaration lists them as two separate fields.
  static ParamDesc<T> describe() {
    return params<T>(
        "ResumeCrawlParams", param<&T::crawl_id>("crawl_id", "Id of an open crawl."),
        param<&T::path>("path",
                        "Alternatively the path of a saved .quarnel file (it is opened first)."));
  }
};

template <>
struct ParamDecl<ListCrawlsParams> {
  using T = ListCrawlsParams;
  // The limit has its own text instead of kRowsToReturn because the default differs: 30 crawls,
  // not 50 rows. The maximum of 200 is the same.
  static ParamDesc<T> describe() {
    return params<T>(
        "ListCrawlsParams",
        param<&T::limit>(
            "limit", "Maximum number of crawls to return, newest first (default 30, max 200)."));
  }
};

template <>
struct ParamDecl<OpenCrawlParams> {
  using T = OpenCrawlParams;
  static ParamDesc<T> describe() {
    return params<T>(
        "OpenCrawlParams",
        param<&T::path>("path",
                        "Path of a saved .quarnel crawl file (see `list_crawls`, field `path`)."));
  }
};

template <>
struct ParamDecl<DeleteCrawlParams> {
  using T = DeleteCrawlParams;
  // `confirm` is marked defaulted, so it is declared differently from a required field. The demand
  // that it be true is stated in the text; the declaration sets key, member and default handling
  // and puts no condition on the value. Keep that in mind when changing the code that acts on this
  // record.
  static ParamDesc<T> describe() {
    return params<T>(
        "DeleteCrawlParams", param<&T::crawl_id>("crawl_id", "Id of an open crawl to delete."),
        param<&T::path>("path", "Or the path of a saved .quarnel file to delete."),
        param<&T::confirm>("confirm", "Must be true: deleting a crawl file cannot be undone.")
            .defaulted());
  }
};

template <>
struct ParamDecl<GetConfigParams> {
  using T = GetConfigParams;
  // Describes four answers from three fields: a named profile, the configuration of one crawl, the
  // built-in defaults, or, with nothing given, the list of saved profiles. `defaults` is worded to
  // count when neither of the other two is present.
  static ParamDesc<T> describe() {
    return params<T>(
        "GetConfigParams",
        param<&T::profile>("profile", "Profile name. Omit to list the saved profiles."),
        param<&T::crawl_id>(
            "crawl_id",
            "Or the id of a crawl: returns the configuration that crawl was started with."),
        param<&T::defaults>("defaults",
                            "Without `profile`/`crawl_id`: return the built-in default "
                            "configuration instead of the profile list."));
  }
};

template <>
struct ParamDecl<SetConfigParams> {
  using T = SetConfigParams;
  // `config` is a partial object, and `replace` picks what it is laid over. Take a profile that
  // already holds max_depth 3 and a call that sets just threads to 8: merging keeps the 3, while
  // `replace: true` starts again from the default depth.
  static ParamDesc<T> describe() {
    return params<T>(
        "SetConfigParams",
        param<&T::profile>("profile",
                           "Profile name to create or update (letters, digits, space and _ - . ( "
                           ") only)."),
        param<&T::config>("config",
                          "CrawlConfig fields to set (partial object). Unknown fields are "
                          "rejected. See `get_config` for the field list."),
        param<&T::replace>("replace",
                           "true: start from the default configuration instead of merging into "
                           "the existing profile (default false)."));
  }
};

// Queries and findings.

template <>
struct ParamDecl<QueryUrlsParams> {
  using T = QueryUrlsParams;
  // `tab` has a closed id list attached, while `filter` has none: its text admits filter ids, the
  // `<tab>.all` form and issue ids, which the tab list does not cover. A filter can also stand in
  // for the tab, as the text of `tab` says.
  static ParamDesc<T> describe() {
    return params<T>(
        "QueryUrlsParams", param<&T::crawl_id>("crawl_id", kCrawlId),
        param<&T::tab>("tab", "Tab to read (see `list_filters`). Optional when `filter` is given.")
            .with_schema(&tab_field_schema),
        param<&T::filter>("filter",
                          "Filter id from `list_filters`, e.g. `page_titles.missing`, "
                          "`response_codes.client_error_4xx`, `internal.html`,\nor `<tab>.all`. "
                          "Issue ids from `list_issues` work as filters too."),
        param<&T::search>("search",
                          "Case-insensitive substring searched in the URL and the page title."),
        param<&T::sort_by>("sort_by",
                           "Sort column, e.g. `address`, `status_code`, `response_time`, "
                           "`title_len`, `inlinks`."),
        param<&T::sort_desc>("sort_desc", "Sort descending (default false)."),
        param<&T::columns>(
            "columns",
            "Columns to return. Default: url, status, indexability, title, depth, inlinks. Use "
            "[\"all\"] for every column.\n"
            "Available: id, url, status, status_text, resource_type, is_internal, is_https, "
            "depth, indexability,\n"
            "indexability_reason, blocked_by_robots, robots_flags, in_sitemap, content_type, "
            "title, title_len, title_px,\n"
            "meta_desc, meta_desc_len, desc_px, h1, h1_len, h2, canonical, lang, word_count, "
            "size, response_ms, content_hash,\n"
            "inlinks, unique_inlinks, outlinks, external_outlinks, link_score, redirect_url, "
            "redirect_hops, duplicate_of,\n"
            "near_duplicate_of, near_duplicate_similarity, readability, error_kind, crawled_at."),
        param<&T::offset>("offset",
                          "Rows to skip (default 0). Use `next_offset` of the previous answer."),
        param<&T::limit>("limit", kRowsToReturn),
        param<&T::bot>("bot",
                       "\"Bot hits\" tab only: restrict the counts to one bot id (`googlebot`, "
                       "`gptbot`, \u2026)."));
  }
};

// One page in detail, with a short sample of its links. The sample is described as separate from
// the paged link tools, which is why there is no offset field here.
template <>
struct ParamDecl<UrlDetailsParams> {
  using T = UrlDetailsParams;
  static ParamDesc<T> describe() {
    // The default of 10 and the maximum of 50 are lower than in kRowsToReturn, so the text is
    // written out instead of using the shared constant.
    return params<T>("UrlDetailsParams", param<&T::crawl_id>("crawl_id", kCrawlId),
                     param<&T::url>("url", "Exact URL as listed by `query_urls`."),
                     param<&T::link_sample>(
                         "link_sample",
                         "How many inlinks / outlinks to include as a sample (default 10, max "
                         "50). Use `get_inlinks` / `get_outlinks` for more."));
  }
};

// Holds the page and the slice of its links, but no field for the direction. Whether links into or
// out of the page are meant has to come from outside this record.
template <>
struct ParamDecl<LinksParams> {
  using T = LinksParams;
  static ParamDesc<T> describe() {
    return params<T>(
        "LinksParams", param<&T::crawl_id>("crawl_id", kCrawlId),
        param<&T::url>("url", "The page whose links are wanted (exact URL as in the crawl)."),
        param<&T::offset>("offset", kRowsToSkip), param<&T::limit>("limit", kRowsToReturn));
  }
};

template <>
struct ParamDecl<ListIssuesParams> {
  using T = ListIssuesParams;
  // `min_impact` is a lower bound, unlike `kind`, which is an exact match: "medium" stands for
  // medium and high together, and "low" leaves nothing out.
  static ParamDesc<T> describe() {
    // Issues have their own page size, 100 by default and 300 at most, so kRowsToReturn would be
    // wrong for `limit`. The shared kRowsToSkip still fits, since skipping starts at 0 here too.
    return params<T>(
        "ListIssuesParams", param<&T::crawl_id>("crawl_id", kCrawlId),
        param<&T::kind>("kind", "Only this kind: `error`, `notice` or `improvement`."),
        param<&T::min_impact>("min_impact",
                              "Only this impact or higher: `low`, `medium` or `high`."),
        param<&T::tab>("tab", "Only issues of this tab (e.g. `page_titles`).")
            .with_schema(&tab_field_schema),
        param<&T::include_fix>("include_fix",
                               "Include the recommended fix text of each issue (default false; "
                               "makes the answer longer)."),
        param<&T::offset>("offset", kRowsToSkip),
        param<&T::limit>("limit", "Issues to return (default 100, max 300)."));
  }
};

// The step after listing issues: `issue_id` takes an id from that listing, and the answer is
// paged. With 120 affected URLs and the default limit of 50, offsets 0, 50 and 100 give pages of
// 50, 50 and 20.
template <>
struct ParamDecl<IssueUrlsParams> {
  using T = IssueUrlsParams;
  static ParamDesc<T> describe() {
    return params<T>(
        "IssueUrlsParams", param<&T::crawl_id>("crawl_id", kCrawlId),
        param<&T::issue_id>("issue_id", "Issue id from `list_issues`, e.g. `page_titles.missing`."),
        param<&T::offset>("offset", kRowsToSkip), param<&T::limit>("limit", kRowsToReturn));
  }
};

// Marks a finding as deliberate. Crawl id, finding id and optional URL together say what is
// accepted; without a URL it covers the whole crawl. `note` records the reason and plays no part
// in naming the finding.
template <>
struct ParamDecl<AcceptFindingParams> {
  using T = AcceptFindingParams;
  static ParamDesc<T> describe() {
    return params<T>(
        "AcceptFindingParams", param<&T::crawl_id>("crawl_id", kCrawlId),
        param<&T::issue_id>("issue_id",
                            "Finding id from list_issues (e.g. `page_titles.missing`)."),
        param<&T::url>("url", "Accept it only for this URL of the crawl. Default: the whole crawl."),
        param<&T::note>("note", "Why it is a deliberate choice (at most 500 characters)."));
  }
};

// Counterpart of AcceptFindingParams, with the same naming fields and no note.
template <>
struct ParamDecl<UnacceptFindingParams> {
  using T = UnacceptFindingParams;
  static ParamDesc<T> describe() {
    // Acceptances for one URL and for the whole crawl are distinct. One given for a URL is
    // withdrawn by passing that URL again; leaving it out refers to the whole-crawl acceptance
    // instead.
    return params<T>(
        "UnacceptFindingParams", param<&T::crawl_id>("crawl_id", kCrawlId),
        param<&T::issue_id>("issue_id", "Finding id."),
        param<&T::url>("url", "The acceptance given for this URL. Default: the whole-crawl one."));
  }
};

template <>
struct ParamDecl<ListFiltersParams> {
  using T = ListFiltersParams;
  // The crawl id has its own text because leaving it out has a meaning here: the answer is then
  // the static catalogue without counts.
  static ParamDesc<T> describe() {
    // `include_empty` is worded for calls with a crawl, since without one there are no counts that
    // could be zero.
    return params<T>(
        "ListFiltersParams",
        param<&T::crawl_id>("crawl_id",
                            "Crawl id. Without it the static catalogue of all filters/issues is "
                            "returned (no counts)."),
        param<&T::tab>("tab", "Only this tab.").with_schema(&tab_field_schema),
        param<&T::include_empty>(
            "include_empty", "With a crawl: also list filters that match no URL (default false)."));
  }
};

// Analyses.

template <>
struct ParamDecl<ContentGradeParams> {
  using T = ContentGradeParams;
  // Leaving out `keyword` is a request of its own: the keyword is then taken from the words that
  // the title and the H1 of the page share. The text has to keep saying so, because a caller sees
  // no other sign of it.
  static ParamDesc<T> describe() {
    return params<T>("ContentGradeParams", param<&T::crawl_id>("crawl_id", kCrawlId),
                     param<&T::url>("url", "URL of an HTML page of the crawl."),
                     param<&T::keyword>("keyword",
                                        "Keyword to grade for. Default: the page's main keyword "
                                        "(the words its title and H1 share)."));
  }
};

// Settings for counting word sequences of min_n to max_n words. With the defaults of 1 and 3, the
// text "fast red shoes" yields three single words, two pairs and one triple, six entries in all.
// The default min_count of 2 would then drop those that occur once.
template <>
struct ParamDecl<NgramsParams> {
  using T = NgramsParams;
  static ParamDesc<T> describe() {
    // The four numeric settings name OptSize, so a missing value stays distinct from a given 0 and
    // the defaults in the texts can be applied later. `skip_stopwords` is on by default, unlike
    // most switches in these records, so a missing value must not be read as false.
    return params<T>(
        "NgramsParams", param<&T::crawl_id>("crawl_id", kCrawlId),
        param<&T::source>("source",
                          "Text to analyse: `text` (page body, default), `headings` or `anchors` "
                          "(link anchor text)."),
        param<&T::min_n, OptSize>("min_n", "Smallest n-gram length in words (default 1)."),
        param<&T::max_n, OptSize>("max_n", "Largest n-gram length in words (default 3, max 6)."),
        param<&T::skip_stopwords>("skip_stopwords", "Ignore stop words (default true)."),
        param<&T::min_count, OptSize>("min_count", "Minimum number of occurrences (default 2)."),
        param<&T::urls>("urls", "Restrict to these URLs (default: all internal HTML pages)."),
        param<&T::limit, OptSize>("limit", "Entries to return (default 50, max 200)."));
  }
};

// The two ids have an order: which crawl is old and which is new decides what counts as added and
// what as removed, so swapping them turns the result round.
template <>
struct ParamDecl<CompareParams> {
  using T = CompareParams;
  static ParamDesc<T> describe() {
    // The limit shortens the lists and not the totals. A category with 300 entries would list 25
    // by default and still report 300.
    return params<T>(
        "CompareParams", param<&T::old_crawl_id>("old_crawl_id", "The older crawl (open crawl id)."),
        param<&T::new_crawl_id>("new_crawl_id", "The newer crawl (open crawl id)."),
        param<&T::limit, OptSize>("limit",
                                  "Maximum entries listed per category (default 25, max 200). "
                                  "Counts are always complete."));
  }
};

template <>
struct ParamDecl<SerpPreviewParams> {
  using T = SerpPreviewParams;
  // Two sources for one preview: texts passed directly, or `crawl_id` together with `page_url`,
  // which reads them from a crawl. `url` is the address shown in the preview and is a separate
  // field from `page_url`, the page to look up.
  static ParamDesc<T> describe() {
    return params<T>(
        "SerpPreviewParams",
        param<&T::title>("title",
                         "Page title to preview. Omit to read it from `crawl_id` + `page_url`."),
        param<&T::description>("description", "Meta description to preview."),
        param<&T::url>("url", "The page URL (shown as the breadcrumb line)."),
        param<&T::crawl_id>("crawl_id",
                            "Read title/description of `page_url` from this crawl instead of "
                            "passing them."),
        param<&T::page_url>("page_url", "Page of the crawl to preview (used with `crawl_id`)."));
  }
};

// Exports and imports.

template <>
struct ParamDecl<ExportParams> {
  using T = ExportParams;
  // `tab` says what is exported and `filter` narrows its rows. Both appear in the default file
  // name, as do the crawl and the extension that goes with the format.
  static ParamDesc<T> describe() {
    return params<T>(
        "ExportParams", param<&T::crawl_id>("crawl_id", kCrawlId),
        param<&T::tab>("tab", "Tab to export.").with_schema(&tab_field_schema),
        param<&T::filter>("filter",
                          "Optional filter id (see `list_filters`) to export only matching rows."),
        param<&T::format>("format", "File format (default csv)."),
        param<&T::path>("path",
                        "Output file path. Default: "
                        "`<data dir>/exports/<crawl>-<tab>[-filter].<ext>`."));
  }
};

// Exports that are chosen by id instead of by tab. The meaning of the other fields depends on
// `which`: two of the ids need `url`, and `path` is a file for table exports but a directory for
// the exports that write one file per URL.
template <>
struct ParamDecl<BulkExportParams> {
  using T = BulkExportParams;
  static ParamDesc<T> describe() {
    // The allowed ids are generated from the enum names through bulk_field_schema, while the
    // sentence that sorts them into groups is plain text. A new id shows up in the list without
    // help but has to be added to that sentence if it needs a URL or writes a directory.
    return params<T>(
        "BulkExportParams", param<&T::crawl_id>("crawl_id", kCrawlId),
        param<&T::which>("which",
                         "Which bulk export. `inlinks_of` / `outlinks_of` need `url`. "
                         "`saved_html`, `rendered_html`, `extracted_text`,\n`markdown_copy` and "
                         "`screenshots` write one file per URL into the directory `path`.")
            .with_schema(&bulk_field_schema),
        param<&T::url>("url", "Page URL for `inlinks_of` / `outlinks_of`."),
        param<&T::format>("format", "File format for table exports (default csv)."),
        param<&T::path>("path",
                        "Output file (table exports) or directory (per-URL file exports). "
                        "Default under `<data dir>/exports/`."));
  }
};

// A report may consist of several tables, each in its own file. That is why the record has `dir`
// where ExportParams has `path`.
template <>
struct ParamDecl<ReportParams> {
  using T = ReportParams;
  static ParamDesc<T> describe() {
    // As with the bulk ids, the allowed names come from an enum through the attached schema
    // function. That `crawl_path` needs `url` is said in the texts of both fields; keep the two in
    // step.
    return params<T>(
        "ReportParams", param<&T::crawl_id>("crawl_id", kCrawlId),
        param<&T::report>("report", "Report name. `crawl_path` needs `url`.")
            .with_schema(&report_field_schema),
        param<&T::url>("url",
                       "Target URL for `crawl_path` (shortest link path from the start URL)."),
        param<&T::format>("format", "Format of the table files (default csv)."),
        param<&T::dir>("dir",
                       "Output directory (one file per table). Default "
                       "`<data dir>/exports/<crawl>-<report>/`."));
  }
};

template <>
struct ParamDecl<SitemapParams> {
  using T = SitemapParams;
  // The `include_` switches widen the sitemap beyond its default content, and each is described as
  // off when left out. The two pattern lists act on URLs: one keeps what matches, the other drops
  // it.
  static ParamDesc<T> describe() {
    // `base_url` matters once the sitemap is split, because the index file then has to point at
    // the parts by public address.
    return params<T>(
        "SitemapParams", param<&T::crawl_id>("crawl_id", kCrawlId),
        param<&T::dir>("dir", "Output directory. Default `<data dir>/exports/<crawl>-sitemap/`."),
        param<&T::kind>("kind", "`xml` (default) or `image` sitemap."),
        param<&T::base_url>("base_url",
                            "Public base URL of the sitemap files (used in the index file when "
                            "the sitemap is split)."),
        param<&T::include_noindex>("include_noindex", "Include noindex pages (default false)."),
        param<&T::include_non_200>("include_non_200",
                                   "Include URLs that redirect or error (default false)."),
        param<&T::include_canonicalised>(
            "include_canonicalised", "Include pages whose canonical points elsewhere (default false)."),
        param<&T::include_images>("include_images", "Add image entries to each page (default false)."),
        param<&T::hreflang>("hreflang", "Add hreflang alternates (default false)."),
        param<&T::gzip>("gzip", "Write .xml.gz files (default false)."),
        param<&T::include_patterns>("include_patterns", "Regexes: only matching URLs are listed."),
        param<&T::exclude_patterns>("exclude_patterns", "Regexes: matching URLs are left out."));
  }
};

// Brings a table of per-URL data into a crawl. `name` identifies the source, and importing under
// the same name replaces the earlier data. As the default is the file name without its extension,
// data.csv and data.xlsx would both be called `data`.
template <>
struct ParamDecl<ImportDataParams> {
  using T = ImportDataParams;
  static ParamDesc<T> describe() {
    // Column numbers start at 0, so the third column is 2. Since 0 is a real column, a missing
    // value must stay distinguishable from it; OptSize keeps it absent instead of turning it into
    // 0, and for `url_column` absent means that the column is recognised from the file.
    return params<T>(
        "ImportDataParams", param<&T::crawl_id>("crawl_id", kCrawlId),
        param<&T::path>("path",
                        "Path of a local .csv, .tsv or .xlsx file with one row per URL (at most "
                        "256 MB). Files on this computer only:\nremote URLs are not downloaded."),
        param<&T::name>("name",
                        "Name of the imported source (e.g. `gsc`, `backlinks`); importing the "
                        "same name again replaces it.\nDefault: the file name without extension."),
        param<&T::url_column, OptSize>(
            "url_column",
            "0-based index of the column that holds the URLs. Default: recognised from the file."),
        param<&T::priority_column, OptSize>(
            "priority_column",
            "0-based index of a numeric column to use as the crawl's priority column."));
  }
};

// Adds server log lines to a crawl. `host` settles which site the lines belong to: a given value
// is used first, then the host in the line itself, then the host of the crawl's start URL.
template <>
struct ParamDecl<ImportLogsParams> {
  using T = ImportLogsParams;
  static ParamDesc<T> describe() {
    // The three format names in the text are the spellings of LogFormatParam. They are repeated by
    // hand, so a format added to that enum needs a word here as well.
    return params<T>(
        "ImportLogsParams", param<&T::crawl_id>("crawl_id", kCrawlId),
        param<&T::paths>(
            "paths",
            "One or more local server log files or folders with `.log`, `.txt` and `.gz` files (a "
            "folder is read in\nsorted order; nested folders are not descended into). Files on "
            "this computer only: remote URLs are refused.\nUp to 2 GB of log files per call."),
        param<&T::host>("host",
                        "Host the lines are attributed to (e.g. `www.example.com`). Default: the "
                        "line's own host field, otherwise the\nhost of the crawl's start URL."),
        param<&T::format>("format",
                          "Log format: `auto` (default, recognised from the files), `combined` or "
                          "`w3c`."));
  }
};

// Mirrors.

template <>
struct ParamDecl<MirrorSiteParams> {
  using T = MirrorSiteParams;
  // Two ways to describe a download: a complete wget command line, which replaces the other
  // options except `directory`, or single fields that correspond to wget switches. The texts name
  // the switch so that a caller can translate a known command field by field.
  static ParamDesc<T> describe() {
    // Missing and zero mean different things for several fields: `level` 0 is unlimited depth and
    // `quota` 0 is no limit, so neither may be used to mark an absent value. The `offline` preset
    // is on unless flags are set individually, which again depends on telling unset from false.
    // `robots` is a yes or no here, whereas StartCrawlParams takes one of three names.
    return params<T>(
        "MirrorSiteParams",
        param<&T::wget_command>("wget_command",
                                "A real wget command line, e.g. `wget -m -p -k -E -np "
                                "https://www.example.com`. When set it replaces every other\n"
                                "option except `directory`."),
        param<&T::urls>("urls", "Start URLs to download."),
        param<&T::directory>("directory",
                             "Output directory (wget -P). Default `<data dir>/mirrors/<host>-<id>/`."),
        param<&T::offline>("offline",
                           "Offline-browsable preset (wget -m -p -k -E -np). Default true unless "
                           "you set the individual flags yourself."),
        param<&T::recursive>("recursive", "Follow links recursively (wget -r)."),
        param<&T::level>("level", "Recursion depth (wget -l, 0 = infinite)."),
        param<&T::page_requisites>("page_requisites",
                                   "Download images/CSS/JS needed to display pages (wget -p)."),
        param<&T::convert_links>("convert_links", "Rewrite links to local paths (wget -k)."),
        param<&T::adjust_extension>("adjust_extension",
                                    "Add .html/.css extensions by content type (wget -E)."),
        param<&T::no_parent>("no_parent", "Never ascend to the parent directory (wget -np)."),
        param<&T::span_hosts>("span_hosts",
                              "Follow links to other hosts (wget -H), limited to `domains` when "
                              "given."),
        param<&T::domains>("domains", "Allowed domains with span_hosts (wget -D)."),
        param<&T::accept>("accept", "File name suffixes/globs to accept (wget -A)."),
        param<&T::reject>("reject", "File name suffixes/globs to reject (wget -R)."),
        param<&T::wait>("wait", "Seconds between requests (wget -w)."),
        param<&T::quota>("quota", "Stop after this many bytes (wget -Q, 0 = unlimited)."),
        param<&T::concurrency, OptSize>("concurrency", "Parallel downloads (default 1)."),
        param<&T::robots>("robots", "Obey robots.txt (default true)."),
        param<&T::user_agent>("user_agent", "User-Agent header."),
        param<&T::use_renderer>("use_renderer",
                                "Save the Chromium-rendered HTML (needs Chromium, see "
                                "`chromium_status`)."),
        param<&T::options>("options",
                           "Any other MirrorOptions field by its wget-like snake_case name, e.g. "
                           "{\"limit_rate\": 200000, \"cut_dirs\": 1}."));
  }
};

// Addresses one mirror job. The text of `wait_seconds` ties it to `mirror_status`, so a tool that
// shares the record for another purpose has no use for that field.
template <>
struct ParamDecl<MirrorJobParams> {
  using T = MirrorJobParams;
  static ParamDesc<T> describe() {
    return params<T>(
        "MirrorJobParams",
        param<&T::job_id>("job_id", "Mirror job id as returned by `mirror_site` / `list_mirrors`."),
        param<&T::wait_seconds>("wait_seconds",
                                "`mirror_status` only: wait up to this many seconds (max 120) for "
                                "the job to finish. Default 0."));
  }
};

// Product cards.

template <>
struct ParamDecl<ListCardsParams> {
  using T = ListCardsParams;
  // `offset` is declared with the form of `param` that takes a key and no description. The words
  // accepted by `filter` and `kind` stand in their texts, with no id list attached through
  // with_schema as there is for tabs.
  static ParamDesc<T> describe() {
    return params<T>(
        "ListCardsParams", param<&T::crawl_id>("crawl_id", kCrawlId),
        param<&T::filter>("filter",
                          "all, incomplete, proposals, feed_ready, products, pages. Default: all."),
        param<&T::kind>("kind", "product or page."), param<&T::offset>("offset"),
        param<&T::limit>("limit", "Default 50, max 200."));
  }
};

template <>
struct ParamDecl<GetCardParams> {
  using T = GetCardParams;
  // The page text is returned in slices counted in characters, apart from the properties that
  // `view` selects. With the default of 4000, a text of 10000 characters takes offsets 0, 4000 and
  // 8000, the last slice holding 2000.
  static ParamDesc<T> describe() {
    return params<T>(
        "GetCardParams", param<&T::crawl_id>("crawl_id", kCrawlId),
        param<&T::url>("url", "URL of the page."),
        param<&T::view>("view",
                        "`full` (default) shows every property with its status; `published` "
                        "keeps only what goes into the files."),
        param<&T::text_offset>("text_offset", "Start of the page text to return (characters)."),
        param<&T::text_limit>("text_limit",
                              "How many characters of the page text to return (default 4000, max "
                              "20000)."));
  }
};

template <>
struct ParamDecl<SearchCardsParams> {
  using T = SearchCardsParams;
  // The filters narrow a word search over cards. `scope` is described as text contained anywhere
  // in the URL, so a path prefix works but is not tied to the start of the address.
  static ParamDesc<T> describe() {
    // Keys whose meaning is plain from the name, such as `brand` and the two price bounds, carry
    // no description. `limit` is written out because its numbers, 20 and 50, are lower than in the
    // shared text.
    return params<T>(
        "SearchCardsParams", param<&T::crawl_id>("crawl_id", kCrawlId),
        param<&T::query>("query", "Words searched in the title, description and published properties."),
        param<&T::scope>("scope",
                         "Only cards whose URL contains this text (a path prefix, for example)."),
        param<&T::kind>("kind", "product or page."), param<&T::brand>("brand"),
        param<&T::availability>("availability", "in_stock, out_of_stock, preorder or backorder."),
        param<&T::min_price>("min_price"), param<&T::max_price>("max_price"),
        param<&T::offset>("offset"), param<&T::limit>("limit", "Default 20, max 50."));
  }
};

// One property with the sentence that supports it. This specialisation stands above the record
// that takes `properties`, because a specialisation has to be declared before anything that would
// instantiate the general template for the same type.
template <>
struct ParamDecl<CardPropertyParam> {
  using T = CardPropertyParam;
  // `quote` asks for the exact sentence of the page text, which makes a proposed value traceable
  // to its source. A paraphrase does not meet that description.
  static ParamDesc<T> describe() {
    return params<T>(
        "CardPropertyParam",
        param<&T::key>("key", "Property key (see the `allowed_keys` of get_card)."),
        param<&T::value>("value"),
        param<&T::quote>("quote", "The exact sentence of the page text the value comes from."));
  }
};

template <>
struct ParamDecl<ProposeCardPropertiesParams> {
  using T = ProposeCardPropertiesParams;
  // Names the card by crawl and URL, then takes its properties as one batch. The bound of 50 is
  // part of the text; the declaration itself sets no size on the list.
  static ParamDesc<T> describe() {
    return params<T>("ProposeCardPropertiesParams", param<&T::crawl_id>("crawl_id", kCrawlId),
                     param<&T::url>("url", "URL of the card."),
                     param<&T::proposed_by>("proposed_by",
                                            "Optional label of the agent that proposes."),
                     param<&T::properties>("properties", "At most 50 properties in one call."));
  }
};

// Scenarios and recommendations.

template <>
struct ParamDecl<ListScenariosParams> {
  using T = ListScenariosParams;
  // The page size is 100 by default, twice that of kRowsToReturn, with the same maximum of 200.
  static ParamDesc<T> describe() {
    return params<T>("ListScenariosParams", param<&T::crawl_id>("crawl_id", kCrawlId),
                     param<&T::offset>("offset"),
                     param<&T::limit>("limit", "Default 100, max 200."));
  }
};

template <>
struct ParamDecl<ScenarioParam> {
  using T = ScenarioParam;
  // Name, need and scope are all declared by key alone, so a reader of the schema has just the key
  // names to go by.
  static ParamDesc<T> describe() {
    return params<T>("ScenarioParam", param<&T::name>("name"), param<&T::need>("need"),
                     param<&T::scope>("scope"));
  }
};

template <>
struct ParamDecl<ProposeScenariosParams> {
  using T = ProposeScenariosParams;
  // A crawl id and a list, placed after ScenarioParam for the same reason as the property records
  // above.
  static ParamDesc<T> describe() {
    return params<T>("ProposeScenariosParams", param<&T::crawl_id>("crawl_id", kCrawlId),
                     param<&T::scenarios>("scenarios"));
  }
};

// One argument for a product. Its quote has to come from the published card, not from the page
// text as in CardPropertyParam, so the two `quote` fields are not interchangeable.
template <>
struct ParamDecl<ReasonParam> {
  using T = ReasonParam;
  static ParamDesc<T> describe() {
    return params<T>(
        "ReasonParam", param<&T::text>("text", "Why the product fits the need."),
        param<&T::quote>("quote", "The exact quote of the published card the reason rests on."));
  }
};

template <>
struct ParamDecl<RecommendationParam> {
  using T = RecommendationParam;
  // `reasons` is marked defaulted while `url` is not: a recommendation has to name its product,
  // but the list of reasons may be left out.
  static ParamDesc<T> describe() {
    return params<T>("RecommendationParam",
                     param<&T::url>("url", "URL of the recommended product."),
                     param<&T::reasons>("reasons").defaulted());
  }
};

template <>
struct ParamDecl<SubmitRecommendationParams> {
  using T = SubmitRecommendationParams;
  // The three fields that identify the answer, crawl, scenario and run label, have no default. The
  // three that make up its content do, so "nothing fits" can be sent as `no_fit: true` without an
  // empty product list.
  static ParamDesc<T> describe() {
    // The order of `products` carries meaning, best first, so code that handles the list has to
    // keep it. The run label works as part of the key: sending the same label for the same
    // scenario replaces the earlier answer, while a new label leaves it in place.
    return params<T>(
        "SubmitRecommendationParams", param<&T::crawl_id>("crawl_id", kCrawlId),
        param<&T::scenario_id>("scenario_id", "Scenario id from list_scenarios."),
        param<&T::run_label>("run_label",
                             "Label of this run (the same label again replaces the previous "
                             "answer for the scenario)."),
        param<&T::products>("products", "Up to three products, best first.").defaulted(),
        param<&T::missing>("missing", "What the agent could not find and would have needed.")
            .defaulted(),
        param<&T::no_fit>("no_fit", "True when no product of the site fits the need.").defaulted());
  }
};

// Prompt arguments.

template <>
struct ParamDecl<AuditArgs> {
  using T = AuditArgs;
  // Two starting points for a prompt: a finished crawl, or a site address from which a crawl is
  // made first. The address is worded to count when no crawl id is given.
  static ParamDesc<T> describe() {
    return params<T>(
        "AuditArgs",
        param<&T::crawl_id>("crawl_id",
                            "Id of an existing finished crawl. Omit to have the agent start one."),
        param<&T::url>("url", "Site URL to crawl when no crawl_id is given."));
  }
};

template <>
struct ParamDecl<FixFindingsArgs> {
  using T = FixFindingsArgs;
  // Has the same two starting points as AuditArgs, plus an optional finding id that narrows the
  // work to one issue.
  static ParamDesc<T> describe() {
    return params<T>(
        "FixFindingsArgs",
        param<&T::crawl_id>("crawl_id", "Id of a finished crawl. Omit when `url` is given."),
        param<&T::url>("url", "Site URL to crawl when no crawl_id is given."),
        param<&T::issue_id>("issue_id", "Restrict the work to one finding id (see list_issues)."));
  }
};

template <>
struct ParamDecl<CrawlArg> {
  using T = CrawlArg;
  // Has the same single key as CrawlIdParams but is a type of its own, with its own schema name
  // and a text that asks for a finished crawl.
  static ParamDesc<T> describe() {
    return params<T>("CrawlArg",
                     param<&T::crawl_id>("crawl_id", "Id of a finished crawl (see list_crawls)."));
  }
};

template <>
struct ParamDecl<RunArgs> {
  using T = RunArgs;
  // The label given here serves to keep runs apart. Two runs that both leave it out share the
  // label "agent run", and SubmitRecommendationParams describes a repeated label as replacing the
  // previous answer. Comparing runs therefore takes two different labels.
  static ParamDesc<T> describe() {
    return params<T>("RunArgs",
                     param<&T::crawl_id>("crawl_id", "Id of the crawl whose scenarios to run."),
                     param<&T::run_label>("run_label",
                                          "Label of this run, so two runs can be compared. "
                                          "Default: \"agent run\"."));
  }
};

// Turns the raw arguments of a call into a T. Null is treated as an empty object, anything else
// that is not an object is refused, and the record codec then reads the fields as ParamDecl<T>
// declares them. The result is either a complete record or one error message; a half-filled record
// is not handed out.
template <class T>
core::Result<T, std::string> read_params(const core::json::Value& arguments) {
  // Stands in for missing arguments, so a record without required fields can be read from a call
  // that sends none. It is static because `object` may refer to it until the function ends, and
  // one instance per T is enough.
  static const core::json::Value empty = core::json::Object{};
  // Both branches are const lvalues of the same type, so the reference binds directly and a large
  // argument object is not copied.
  const core::json::Value& object = arguments.is_null() ? empty : arguments;
  core::json::ValueReader in(core::json::FloatStyle::record);
  if (!object.is_object()) {
    // Arguments are always an object: the positional form is for nested
    // records only.
    in.fail_invalid_type(object, param_desc<T>().record.expecting());
    // Just the text of the error is passed on, which is the error type of the result. The expected
    // form in it comes from the record's own description, so the message fits T.
    return core::fail(in.take_error().message);
  }
  // The braces give each member a defined value, zero or its own initialiser, before reading
  // starts. Without them, a plain number or flag that the input does not mention could be left
  // indeterminate.
  T out{};
  // The codec reports failure through its return value and leaves the details in `in`. That is why
  // the reader has to be the same object in both places, and why `out` is dropped on this path.
  if (!core::json::RecordCodec<T>::read(in, object, out)) {
    return core::fail(in.take_error().message);
  }
  // Converts the filled record to the success side of the result.
  return out;
}

// Gives the complete schema document for T, generated from the same ParamDecl<T> that reading
// uses, so both sides follow one declaration.
template <class T>
core::json::Value input_schema() {
  // Built on the first call for each T and kept for the life of the program; C++ makes that
  // initialisation run once even when several threads arrive together. Later calls return a copy,
  // so a caller may change its own without touching the stored one.
  static const core::json::Value schema = document_schema<T>();
  return schema;
}

// The bodies of both templates are in this source file, so other files cannot instantiate them and
// depend on the instantiations made here. The macro emits the pair for one record, which keeps a
// type from getting the reader without the schema.
#define QUARNEL_PARAM_RECORD(T)                                                     \
  template core::Result<T, std::string> read_params<T>(const core::json::Value&); \
  template core::json::Value input_schema<T>();

// A new record needs its ParamDecl above and one line here. Without the line, a use in another
// source file compiles and then fails at link time; a type may be listed just once, since an
// explicit instantiation must not be repeated. The list stands at the end because the
// specialisations have to be declared before they are instantiated. Records such as ReasonParam
// are listed too, so they can be read and described on their own.
QUARNEL_PARAM_RECORD(StartCrawlParams)
QUARNEL_PARAM_RECORD(CrawlStatusParams)
QUARNEL_PARAM_RECORD(CrawlIdParams)
QUARNEL_PARAM_RECORD(ResumeCrawlParams)
QUARNEL_PARAM_RECORD(ListCrawlsParams)
QUARNEL_PARAM_RECORD(OpenCrawlParams)
QUARNEL_PARAM_RECORD(DeleteCrawlParams)
QUARNEL_PARAM_RECORD(GetConfigParams)
QUARNEL_PARAM_RECORD(SetConfigParams)
QUARNEL_PARAM_RECORD(QueryUrlsParams)
QUARNEL_PARAM_RECORD(UrlDetailsParams)
QUARNEL_PARAM_RECORD(LinksParams)
QUARNEL_PARAM_RECORD(ListIssuesParams)
QUARNEL_PARAM_RECORD(IssueUrlsParams)
QUARNEL_PARAM_RECORD(AcceptFindingParams)
QUARNEL_PARAM_RECORD(UnacceptFindingParams)
QUARNEL_PARAM_RECORD(ListFiltersParams)
QUARNEL_PARAM_RECORD(ContentGradeParams)
QUARNEL_PARAM_RECORD(NgramsParams)
QUARNEL_PARAM_RECORD(CompareParams)
QUARNEL_PARAM_RECORD(SerpPreviewParams)
QUARNEL_PARAM_RECORD(ExportParams)
QUARNEL_PARAM_RECORD(BulkExportParams)
QUARNEL_PARAM_RECORD(ReportParams)
QUARNEL_PARAM_RECORD(SitemapParams)
QUARNEL_PARAM_RECORD(ImportDataParams)
QUARNEL_PARAM_RECORD(ImportLogsParams)
QUARNEL_PARAM_RECORD(MirrorSiteParams)
QUARNEL_PARAM_RECORD(MirrorJobParams)
QUARNEL_PARAM_RECORD(ListCardsParams)
QUARNEL_PARAM_RECORD(GetCardParams)
QUARNEL_PARAM_RECORD(SearchCardsParams)
QUARNEL_PARAM_RECORD(ProposeCardPropertiesParams)
QUARNEL_PARAM_RECORD(ListScenariosParams)
QUARNEL_PARAM_RECORD(ProposeScenariosParams)
QUARNEL_PARAM_RECORD(SubmitRecommendationParams)
QUARNEL_PARAM_RECORD(CardPropertyParam)
QUARNEL_PARAM_RECORD(ScenarioParam)
QUARNEL_PARAM_RECORD(RecommendationParam)
QUARNEL_PARAM_RECORD(ReasonParam)
QUARNEL_PARAM_RECORD(AuditArgs)
QUARNEL_PARAM_RECORD(FixFindingsArgs)
QUARNEL_PARAM_RECORD(CrawlArg)
QUARNEL_PARAM_RECORD(RunArgs)

#undef QUARNEL_PARAM_RECORD

}  // namespace quarnel::mcp
