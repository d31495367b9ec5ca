// The argument records of the MCP prompts, read from a prompt request's
// arguments by the same rules as the tools' records (param_reader.h). The
// values reach the prompt's message unchanged: no trimming, no checks.
#pragma once

#include <optional>
#include <string>

namespace quarnel::mcp {

// seo_audit.
struct AuditArgs {
  std::optional<std::string> crawl_id;
  std::optional<std::string> url;
};

// fix_findings.
struct FixFindingsArgs {
  std::optional<std::string> crawl_id;
  std::optional<std::string> url;
  std::optional<std::string> issue_id;
};

// complete_cards, find_broken_links, title_meta_review.
struct CrawlArg {
  std::string crawl_id;
};

// run_recommendation_tests.
struct RunArgs {
  std::string crawl_id;
  std::optional<std::string> run_label;  // absent: "agent run"
};

}  // namespace quarnel::mcp
