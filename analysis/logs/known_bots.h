// The known search-engine and AI bots of the log import, and the per-URL and
// per-day aggregation of their requests. The table order is the matching
// order: the first bot whose robots token occurs in a user agent wins.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "store/bot_hits.h"

namespace quarnel::analysis {

using LogTime = std::chrono::sys_seconds;  // UTC, whole seconds
using store::BotFamily;

struct KnownBot {
  std::string_view id;
  std::string_view display_name;
  std::string_view robots_token;
  BotFamily family;
};

inline constexpr std::array<KnownBot, 16> KNOWN_BOTS = {{
    {"gptbot", "GPTBot", "GPTBot", BotFamily::ai},
    {"oai_searchbot", "OAI-SearchBot", "OAI-SearchBot", BotFamily::ai},
    {"chatgpt_user", "ChatGPT-User", "ChatGPT-User", BotFamily::ai},
    {"claudebot", "ClaudeBot", "ClaudeBot", BotFamily::ai},
    {"anthropic_ai", "Anthropic AI", "anthropic-ai", BotFamily::ai},
    {"perplexitybot", "PerplexityBot", "PerplexityBot", BotFamily::ai},
    {"perplexity_user", "Perplexity-User", "Perplexity-User", BotFamily::ai},
    {"ccbot", "CCBot", "CCBot", BotFamily::ai},
    {"bytespider", "Bytespider", "Bytespider", BotFamily::ai},
    {"amazonbot", "Amazonbot", "Amazonbot", BotFamily::ai},
    {"meta_externalagent", "Meta External Agent", "meta-externalagent", BotFamily::ai},
    {"duckassistbot", "DuckAssistBot", "DuckAssistBot", BotFamily::ai},
    {"googlebot", "Googlebot", "Googlebot", BotFamily::search},
    {"bingbot", "Bingbot", "bingbot", BotFamily::search},
    {"applebot", "Applebot", "Applebot", BotFamily::search},
    {"yandexbot", "YandexBot", "YandexBot", BotFamily::search},
}};

// Distinct URLs one import aggregates at most.
inline constexpr std::size_t MAX_LOG_URLS = 100000;

// The row of the bot table for an id (exact match), or none.
const KnownBot* find_known_bot(std::string_view id);
// The display name of a bot id; an unknown id is returned unchanged.
std::string bot_display_name(std::string_view id);
// The index into KNOWN_BOTS of the bot a user agent names, or none. A user
// agent naming Google-Extended or Applebot-Extended is no bot.
std::optional<std::uint8_t> identify_bot(const std::optional<std::string_view>& user_agent);

// One (URL, bot) aggregate, or one (day, bot) count, as an import gives them.
struct BotHitRow {
  std::string url;
  std::string bot_id;
  std::uint64_t hits = 0, s2xx = 0, s3xx = 0, s4xx = 0, s5xx = 0, bytes = 0;
  LogTime first{}, last{};
  friend bool operator==(const BotHitRow&, const BotHitRow&) = default;
};

struct BotDayRow {
  std::chrono::year_month_day day{};
  std::string bot_id;
  std::uint64_t hits = 0;
  friend bool operator==(const BotDayRow&, const BotDayRow&) = default;
};

// What one import has gathered of the known bots' requests.
class BotAggregation {
 public:
  struct Aggregate {
    std::uint8_t bot = 0;
    std::uint64_t hits = 0, s2xx = 0, s3xx = 0, s4xx = 0, s5xx = 0, bytes = 0;
    std::optional<LogTime> first, last;
  };

  std::unordered_map<std::string, std::vector<Aggregate>> urls;  // bots in first-seen order
  std::map<std::pair<std::chrono::sys_days, std::uint8_t>, std::uint64_t> days;
  bool urls_capped = false;
  std::size_t url_limit = MAX_LOG_URLS;
};

// Adds one log line of the crawled site. A line of no known bot changes
// nothing; a known bot's line counts in `bot_lines` even when the URL limit
// drops it. True when the hit was kept.
bool record_bot_hit(BotAggregation& state, std::uint64_t& bot_lines, const std::string& url,
                    const std::optional<std::string_view>& user_agent, LogTime time,
                    std::uint16_t status, std::uint64_t bytes);

struct BotRows {
  std::vector<BotHitRow> hits;  // by url, then bot id
  std::vector<BotDayRow> days;  // by day, then bot id
  bool urls_capped = false;
};
BotRows bot_rows(const BotAggregation& state);

}  // namespace quarnel::analysis
