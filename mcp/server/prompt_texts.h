// The messages of the six prompts: fixed lines with the argument values put
// in exactly as received (no trimming, no escaping, no check that the crawl
// or finding exists), joined by line feeds with none after the last.
#pragma once

#include <string>

#include "mcp/params/prompt_args.h"

namespace quarnel::mcp {

std::string prompt_seo_audit(const AuditArgs& args);
std::string prompt_find_broken_links(const CrawlArg& args);
std::string prompt_title_meta_review(const CrawlArg& args);
std::string prompt_fix_findings(const FixFindingsArgs& args);
std::string prompt_complete_cards(const CrawlArg& args);
std::string prompt_run_recommendation_tests(const RunArgs& args);

}  // namespace quarnel::mcp
