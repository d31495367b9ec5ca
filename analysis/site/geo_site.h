// The site-wide AI-readiness checks: whether the site publishes /llms.txt,
// and which known AI crawlers its robots.txt shuts out of which pages; and
// the robots test for one known bot and one URL that the log import uses.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/site/finding_sink.h"
#include "analysis/finding.h"
#include "analysis/page_summary.h"
#include "core/records/crawl_facts.h"
#include "core/robots/robots_rules.h"

namespace quarnel::analysis {

struct AiCrawler {
  std::string_view finding_id;
  std::string_view robots_token;
};

inline constexpr std::array<AiCrawler, 14> AI_CRAWLERS = {{
    {"geo.bot_gptbot", "GPTBot"},
    {"geo.bot_oai_searchbot", "OAI-SearchBot"},
    {"geo.bot_chatgpt_user", "ChatGPT-User"},
    {"geo.bot_claudebot", "ClaudeBot"},
    {"geo.bot_anthropic_ai", "anthropic-ai"},
    {"geo.bot_perplexitybot", "PerplexityBot"},
    {"geo.bot_perplexity_user", "Perplexity-User"},
    {"geo.bot_google_extended", "Google-Extended"},
    {"geo.bot_ccbot", "CCBot"},
    {"geo.bot_bytespider", "Bytespider"},
    {"geo.bot_amazonbot", "Amazonbot"},
    {"geo.bot_applebot_extended", "Applebot-Extended"},
    {"geo.bot_meta_externalagent", "meta-externalagent"},
    {"geo.bot_duckassistbot", "DuckAssistBot"},
}};

// The rules of every AI crawler whose rules could be built, in table order;
// empty when robots.txt is absent, blank or disallows nothing.
std::vector<std::pair<const AiCrawler*, core::robots::RobotsRules>> ai_bot_rules(
    const std::optional<std::string>& robots_txt);

void geo_site_findings(const std::vector<PageSummary>& summaries, const core::SiteFacts& facts,
                       FindingSink findings);

// Whether robots.txt disallows `url` for the robots token of the known bot
// `bot_id`; false for an unknown bot and when nothing can be blocked.
bool bots_blocked_by_robots(const std::optional<std::string>& robots_txt, std::string_view bot_id,
                            std::string_view url);

// The same test for many URLs of one robots.txt: each known bot's rules are
// built once, on first need.
class BotRobotsTest {
 public:
  explicit BotRobotsTest(const std::optional<std::string>& robots_txt);
  bool blocked(std::string_view bot_id, std::string_view url);

 private:
  const std::optional<std::string>& robots_txt_;
  bool can_block_ = false;
  // By known-bot index: not built yet, built, or failed to build.
  std::vector<std::optional<std::optional<core::robots::RobotsRules>>> rules_;
};

}  // namespace quarnel::analysis
