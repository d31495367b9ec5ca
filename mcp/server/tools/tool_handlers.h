// The tool handlers: one asynchronous operation per tool, taking the server
// and the tool's parameter record and giving the answer or the error text.
// Each keeps no state between calls and reaches the data only through the
// server's service.
#pragma once

#include "mcp/params/tool_params.h"
#include "mcp/server/session_handler.h"
#include "mcp/server/tool_outcome.h"

namespace quarnel::mcp {

class McpServer;

// Crawl runs.
Awaitable<ToolOutcome> handle_start_crawl(McpServer& server, StartCrawlParams params);
Awaitable<ToolOutcome> handle_crawl_status(McpServer& server, CrawlStatusParams params);
Awaitable<ToolOutcome> handle_pause_crawl(McpServer& server, CrawlIdParams params);
Awaitable<ToolOutcome> handle_stop_crawl(McpServer& server, CrawlIdParams params);
Awaitable<ToolOutcome> handle_resume_crawl(McpServer& server, ResumeCrawlParams params);
Awaitable<ToolOutcome> handle_run_analysis(McpServer& server, CrawlIdParams params);

// Crawl catalogue.
Awaitable<ToolOutcome> handle_list_crawls(McpServer& server, ListCrawlsParams params);
Awaitable<ToolOutcome> handle_open_crawl(McpServer& server, OpenCrawlParams params);
Awaitable<ToolOutcome> handle_delete_crawl(McpServer& server, DeleteCrawlParams params);

// Configuration and system.
Awaitable<ToolOutcome> handle_get_config(McpServer& server, GetConfigParams params);
Awaitable<ToolOutcome> handle_set_config(McpServer& server, SetConfigParams params);
Awaitable<ToolOutcome> handle_list_plugins(McpServer& server);
Awaitable<ToolOutcome> handle_chromium_status(McpServer& server);

// URL queries.
Awaitable<ToolOutcome> handle_query_urls(McpServer& server, QueryUrlsParams params);

Awaitable<ToolOutcome> handle_get_url_details(McpServer& server, UrlDetailsParams params);
Awaitable<ToolOutcome> handle_get_inlinks(McpServer& server, LinksParams params);
Awaitable<ToolOutcome> handle_get_outlinks(McpServer& server, LinksParams params);

// Filters, issues and accepted findings.
Awaitable<ToolOutcome> handle_list_filters(McpServer& server, ListFiltersParams params);
Awaitable<ToolOutcome> handle_list_issues(McpServer& server, ListIssuesParams params);
Awaitable<ToolOutcome> handle_get_issue_urls(McpServer& server, IssueUrlsParams params);
Awaitable<ToolOutcome> handle_accept_finding(McpServer& server, AcceptFindingParams params);
Awaitable<ToolOutcome> handle_unaccept_finding(McpServer& server, UnacceptFindingParams params);
Awaitable<ToolOutcome> handle_list_accepted(McpServer& server, CrawlIdParams params);

// Imports.
Awaitable<ToolOutcome> handle_import_data(McpServer& server, ImportDataParams params);
// Stops reading when the call is cancelled (the client's cancel, the
// session's end); nothing is written then.
Awaitable<ToolOutcome> handle_import_logs(McpServer& server, ImportLogsParams params,
                                          std::shared_ptr<CancelSignal> cancel);

// Exports.
Awaitable<ToolOutcome> handle_export(McpServer& server, ExportParams params);
Awaitable<ToolOutcome> handle_bulk_export(McpServer& server, BulkExportParams params);
Awaitable<ToolOutcome> handle_report(McpServer& server, ReportParams params);
Awaitable<ToolOutcome> handle_generate_sitemap(McpServer& server, SitemapParams params);

// Mirrors.
Awaitable<ToolOutcome> handle_mirror_site(McpServer& server, MirrorSiteParams params);
Awaitable<ToolOutcome> handle_mirror_status(McpServer& server, MirrorJobParams params);
Awaitable<ToolOutcome> handle_list_mirrors(McpServer& server);
Awaitable<ToolOutcome> handle_cancel_mirror(McpServer& server, MirrorJobParams params);

// Product cards.
Awaitable<ToolOutcome> handle_list_cards(McpServer& server, ListCardsParams params);
Awaitable<ToolOutcome> handle_get_card(McpServer& server, GetCardParams params);
Awaitable<ToolOutcome> handle_search_cards(McpServer& server, SearchCardsParams params);
Awaitable<ToolOutcome> handle_propose_card_properties(McpServer& server, ProposeCardPropertiesParams params);

// Recommendation-test scenarios.
Awaitable<ToolOutcome> handle_list_scenarios(McpServer& server, ListScenariosParams params);
Awaitable<ToolOutcome> handle_propose_scenarios(McpServer& server, ProposeScenariosParams params);
Awaitable<ToolOutcome> handle_submit_recommendation(McpServer& server, SubmitRecommendationParams params);

// Content analyses.
Awaitable<ToolOutcome> handle_content_grade(McpServer& server, ContentGradeParams params);
Awaitable<ToolOutcome> handle_ngrams(McpServer& server, NgramsParams params);
Awaitable<ToolOutcome> handle_compare_crawls(McpServer& server, CompareParams params);
Awaitable<ToolOutcome> handle_serp_preview(McpServer& server, SerpPreviewParams params);

}  // namespace quarnel::mcp
