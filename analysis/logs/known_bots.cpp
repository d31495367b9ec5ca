/*
 * Finds the known bot that a user agent names, adds its request to the caller's BotAggregation and
 * finally turns that into sorted rows. The link between the steps is the bot's index in
 * KNOWN_BOTS: identify_bot returns it, the aggregates and day counts store it, and bot_rows
 * replaces it with the id.
 */
#include "analysis/logs/known_bots.h"

#include <algorithm>

#include "core/text/ascii.h"

namespace quarnel::analysis {

namespace {

// The robots tokens in lower case, in table order.
const std::array<std::string, KNOWN_BOTS.size()>& bot_patterns() {
  // Built at the first call and then shared; the initialisation of a local static is safe across
  // threads.
  static const auto patterns = [] {
    std::array<std::string, KNOWN_BOTS.size()> out;
    for (std::size_t i = 0; i < KNOWN_BOTS.size(); ++i) {
      out[i] = core::text::ascii_lower(KNOWN_BOTS[i].robots_token);
    }
    return out;
  }();
  return patterns;
}

}  // namespace

const KnownBot* find_known_bot(std::string_view id) {
  for (const KnownBot& bot : KNOWN_BOTS) {
    // Points into the constant table, so it stays valid for the whole run.
    if (bot.id == id) return &bot;
  }
  return nullptr;
}

std::string bot_display_name(std::string_view id) {
  const KnownBot* bot = find_known_bot(id);
  return std::string(bot ? bot->display_name : id);
}

std::optional<std::uint8_t> identify_bot(const std::optional<std::string_view>& user_agent) {
  if (!user_agent) return std::nullopt;
  // One buffer per thread, reused from line to line.
  thread_local std::string lower;
  // Assigning keeps the capacity, so most lines need no new allocation.
  lower.assign(*user_agent);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  // Must come before the table search, where "applebot-extended" would match the token "applebot".
  if (lower.find("google-extended") != std::string::npos ||
      lower.find("applebot-extended") != std::string::npos) {
    return std::nullopt;
  }
  const auto& patterns = bot_patterns();
  for (std::size_t i = 0; i < patterns.size(); ++i) {
    if (lower.find(patterns[i]) != std::string::npos) return static_cast<std::uint8_t>(i);
  }
  return std::nullopt;
}

bool record_bot_hit(BotAggregation& state, std::uint64_t& bot_lines, const std::string& url,
                    const std::optional<std::string_view>& user_agent, LogTime time,
                    std::uint16_t status, std::uint64_t bytes) {
  const auto bot = identify_bot(user_agent);
  if (!bot) return false;
  // Counted before the URL limit is checked, so dropped hits are included.
  ++bot_lines;
  auto found = state.urls.find(url);
  if (found == state.urls.end()) {
    // Only a URL not seen before meets the limit; known ones go on counting.
    if (state.urls.size() >= state.url_limit) {
      state.urls_capped = true;
      return false;
    }
    found = state.urls.emplace(url, std::vector<BotAggregation::Aggregate>{}).first;
  }
  auto& list = found->second;
  auto aggregate = std::find_if(list.begin(), list.end(),
                                [&](const BotAggregation::Aggregate& a) { return a.bot == *bot; });
  if (aggregate == list.end()) {
    list.emplace_back().bot = *bot;
    aggregate = list.end() - 1;
  }
  ++aggregate->hits;
  // Lines need not come in order of time, hence the minimum and maximum.
  aggregate->first = aggregate->first ? std::min(*aggregate->first, time) : time;
  aggregate->last = aggregate->last ? std::max(*aggregate->last, time) : time;
  // A status such as 101 or 0 adds to no class, so the four classes may sum to less than `hits`.
  switch (status / 100) {
    case 2: ++aggregate->s2xx; break;
    case 3: ++aggregate->s3xx; break;
    case 4: ++aggregate->s4xx; break;
    case 5: ++aggregate->s5xx; break;
    default: break;
  }
  aggregate->bytes += bytes;
  // The day is the UTC one. A new key starts at 0, and dropped hits never get here.
  ++state.days[{std::chrono::floor<std::chrono::days>(time), *bot}];
  return true;
}

BotRows bot_rows(const BotAggregation& state) {
  BotRows out;
  out.urls_capped = state.urls_capped;
  for (const auto& [url, list] : state.urls) {
    for (const BotAggregation::Aggregate& a : list) {
      out.hits.push_back({.url = url,
                          .bot_id = std::string(KNOWN_BOTS[a.bot].id),
                          .hits = a.hits,
                          .s2xx = a.s2xx,
                          .s3xx = a.s3xx,
                          .s4xx = a.s4xx,
                          .s5xx = a.s5xx,
                          .bytes = a.bytes,
                          .first = a.first.value_or(LogTime{}),
                          .last = a.last.value_or(LogTime{})});
    }
  }
  // The hash map has no fixed order, so the rows are sorted to make the result repeatable.
  std::sort(out.hits.begin(), out.hits.end(), [](const BotHitRow& a, const BotHitRow& b) {
    return std::tie(a.url, a.bot_id) < std::tie(b.url, b.bot_id);
  });
  for (const auto& [key, hits] : state.days) {
    out.days.push_back({.day = std::chrono::year_month_day(key.first),
                        .bot_id = std::string(KNOWN_BOTS[key.second].id),
                        .hits = hits});
  }
  // The map orders the bots of a day by table index, which puts gptbot before googlebot; the rows
  // need the order of the ids.
  std::stable_sort(out.days.begin(), out.days.end(), [](const BotDayRow& a, const BotDayRow& b) {
    return std::tie(a.day, a.bot_id) < std::tie(b.day, b.bot_id);
  });
  return out;
}

}  // namespace quarnel::analysis
