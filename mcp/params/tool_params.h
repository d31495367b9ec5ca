// The parameter records of the MCP tools: plain values, one per tool with
// arguments (tools that share a record share its type), read from the call's
// arguments object by `read_params` (param_reader.h). std::optional marks a
// field that may be absent or null; every other field is required unless a
// comment gives its default. Defaults, bounds and checks beyond the JSON
// types are the handlers' business.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json/value.h"
#include "mcp/params/param_enums.h"

namespace quarnel::mcp {

using Texts = std::vector<std::string>;

// Crawl runs and configuration.

struct StartCrawlParams {
  std::optional<std::string> url;
  std::optional<Texts> urls;
  std::optional<std::string> profile;
  std::optional<std::string> name;
  std::optional<CrawlModeParam> mode;
  std::optional<std::uint64_t> max_urls;
  std::optional<std::uint32_t> max_depth;
  std::optional<bool> render_js;
  std::optional<std::uint64_t> threads;  // a size ("usize" in messages)
  std::optional<RobotsParam> robots;
  std::optional<Texts> include;
  std::optional<Texts> exclude;
  std::optional<std::string> user_agent;
  std::optional<std::string> list_file;
  std::optional<core::json::Object> overrides;
};

struct CrawlStatusParams {
  std::string crawl_id;
  std::optional<std::uint64_t> wait_seconds;
};

// pause_crawl, stop_crawl, run_analysis, list_accepted.
struct CrawlIdParams {
  std::string crawl_id;
};

struct ResumeCrawlParams {
  std::optional<std::string> crawl_id;
  std::optional<std::string> path;
};

struct ListCrawlsParams {
  std::optional<std::uint64_t> limit;
};

struct OpenCrawlParams {
  std::string path;
};

struct DeleteCrawlParams {
  std::optional<std::string> crawl_id;
  std::optional<std::string> path;
  bool confirm = false;  // absent: false; null is refused
};

struct GetConfigParams {
  std::optional<std::string> profile;
  std::optional<std::string> crawl_id;
  std::optional<bool> defaults;
};

struct SetConfigParams {
  std::string profile;
  core::json::Object config;
  std::optional<bool> replace;
};

// Queries and findings.

struct QueryUrlsParams {
  std::string crawl_id;
  std::optional<std::string> tab;
  std::optional<std::string> filter;
  std::optional<std::string> search;
  std::optional<std::string> sort_by;
  std::optional<bool> sort_desc;
  std::optional<Texts> columns;
  std::optional<std::uint64_t> offset;
  std::optional<std::uint64_t> limit;
  std::optional<std::string> bot;
};

struct UrlDetailsParams {
  std::string crawl_id;
  std::string url;
  std::optional<std::uint64_t> link_sample;
};

// get_inlinks, get_outlinks.
struct LinksParams {
  std::string crawl_id;
  std::string url;
  std::optional<std::uint64_t> offset;
  std::optional<std::uint64_t> limit;
};

struct ListIssuesParams {
  std::string crawl_id;
  std::optional<KindParam> kind;
  std::optional<PriorityParam> min_impact;
  std::optional<std::string> tab;
  std::optional<bool> include_fix;
  std::optional<std::uint64_t> offset;
  std::optional<std::uint64_t> limit;
};

struct IssueUrlsParams {
  std::string crawl_id;
  std::string issue_id;
  std::optional<std::uint64_t> offset;
  std::optional<std::uint64_t> limit;
};

struct AcceptFindingParams {
  std::string crawl_id;
  std::string issue_id;
  std::optional<std::string> url;
  std::optional<std::string> note;
};

struct UnacceptFindingParams {
  std::string crawl_id;
  std::string issue_id;
  std::optional<std::string> url;
};

struct ListFiltersParams {
  std::optional<std::string> crawl_id;
  std::optional<std::string> tab;
  std::optional<bool> include_empty;
};

// Analyses.

struct ContentGradeParams {
  std::string crawl_id;
  std::string url;
  std::optional<std::string> keyword;
};

// The counts are sizes ("usize" in messages).
struct NgramsParams {
  std::string crawl_id;
  std::optional<NgramSourceParam> source;
  std::optional<std::uint64_t> min_n;
  std::optional<std::uint64_t> max_n;
  std::optional<bool> skip_stopwords;
  std::optional<std::uint64_t> min_count;
  std::optional<Texts> urls;
  std::optional<std::uint64_t> limit;
};

struct CompareParams {
  std::string old_crawl_id;
  std::string new_crawl_id;
  std::optional<std::uint64_t> limit;  // a size
};

struct SerpPreviewParams {
  std::optional<std::string> title;
  std::optional<std::string> description;
  std::optional<std::string> url;
  std::optional<std::string> crawl_id;
  std::optional<std::string> page_url;
};

// Exports and imports. `tab`, `which` and `report` stay texts: the handler
// reads the id from the trimmed text and words its own refusal.

struct ExportParams {
  std::string crawl_id;
  std::string tab;
  std::optional<std::string> filter;
  std::optional<FormatParam> format;
  std::optional<std::string> path;
};

struct BulkExportParams {
  std::string crawl_id;
  std::string which;
  std::optional<std::string> url;
  std::optional<FormatParam> format;
  std::optional<std::string> path;
};

struct ReportParams {
  std::string crawl_id;
  std::string report;
  std::optional<std::string> url;
  std::optional<FormatParam> format;
  std::optional<std::string> dir;
};

struct SitemapParams {
  std::string crawl_id;
  std::optional<std::string> dir;
  std::optional<SitemapKindParam> kind;
  std::optional<std::string> base_url;
  std::optional<bool> include_noindex;
  std::optional<bool> include_non_200;
  std::optional<bool> include_canonicalised;
  std::optional<bool> include_images;
  std::optional<bool> hreflang;
  std::optional<bool> gzip;
  std::optional<Texts> include_patterns;
  std::optional<Texts> exclude_patterns;
};

struct ImportDataParams {
  std::string crawl_id;
  std::string path;
  std::optional<std::string> name;
  std::optional<std::uint64_t> url_column;       // a size
  std::optional<std::uint64_t> priority_column;  // a size
};

struct ImportLogsParams {
  std::string crawl_id;
  Texts paths;  // null is refused
  std::optional<std::string> host;
  std::optional<LogFormatParam> format;
};

// Mirrors.

struct MirrorSiteParams {
  std::optional<std::string> wget_command;
  std::optional<Texts> urls;
  std::optional<std::string> directory;
  std::optional<bool> offline;
  std::optional<bool> recursive;
  std::optional<std::uint32_t> level;
  std::optional<bool> page_requisites;
  std::optional<bool> convert_links;
  std::optional<bool> adjust_extension;
  std::optional<bool> no_parent;
  std::optional<bool> span_hosts;
  std::optional<Texts> domains;
  std::optional<Texts> accept;
  std::optional<Texts> reject;
  std::optional<double> wait;
  std::optional<std::uint64_t> quota;
  std::optional<std::uint64_t> concurrency;  // a size
  std::optional<bool> robots;
  std::optional<std::string> user_agent;
  std::optional<bool> use_renderer;
  std::optional<core::json::Object> options;
};

// mirror_status, cancel_mirror.
struct MirrorJobParams {
  std::string job_id;
  std::optional<std::uint64_t> wait_seconds;
};

// Product cards.

struct ListCardsParams {
  std::string crawl_id;
  std::optional<std::string> filter;
  std::optional<std::string> kind;
  std::optional<std::uint64_t> offset;
  std::optional<std::uint64_t> limit;
};

struct GetCardParams {
  std::string crawl_id;
  std::string url;
  std::optional<std::string> view;
  std::optional<std::uint64_t> text_offset;
  std::optional<std::uint64_t> text_limit;
};

struct SearchCardsParams {
  std::string crawl_id;
  std::optional<std::string> query;
  std::optional<std::string> scope;
  std::optional<std::string> kind;
  std::optional<std::string> brand;
  std::optional<std::string> availability;
  std::optional<double> min_price;
  std::optional<double> max_price;
  std::optional<std::uint64_t> offset;
  std::optional<std::uint64_t> limit;
};

// An element of `properties`; also readable as [key, value, quote].
struct CardPropertyParam {
  std::string key;
  std::string value;
  std::string quote;
};

struct ProposeCardPropertiesParams {
  std::string crawl_id;
  std::string url;
  std::optional<std::string> proposed_by;
  std::vector<CardPropertyParam> properties;
};

// Scenarios and recommendations.

struct ListScenariosParams {
  std::string crawl_id;
  std::optional<std::uint64_t> offset;
  std::optional<std::uint64_t> limit;
};

// An element of `scenarios`; also readable as [name, need, scope].
struct ScenarioParam {
  std::string name;
  std::string need;
  std::optional<std::string> scope;
};

struct ProposeScenariosParams {
  std::string crawl_id;
  std::vector<ScenarioParam> scenarios;
};

// An element of `reasons`; also readable as [text, quote].
struct ReasonParam {
  std::string text;
  std::string quote;
};

// An element of `products`; also readable as [url, reasons].
struct RecommendationParam {
  std::string url;
  std::vector<ReasonParam> reasons;  // absent: empty; null is refused
};

struct SubmitRecommendationParams {
  std::string crawl_id;
  std::string scenario_id;
  std::string run_label;
  std::vector<RecommendationParam> products;  // absent: empty; null is refused
  Texts missing;                              // absent: empty; null is refused
  bool no_fit = false;                        // absent: false; null is refused
};

}  // namespace quarnel::mcp
