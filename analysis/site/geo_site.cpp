/*
 * Turns a site's facts and page summaries into AI-readiness findings, and answers whether one
 * known bot may fetch one URL. Both paths first ask whether robots.txt can block anything, then
 * build rules per robots token and match URLs against them. The site check builds all crawler
 * rules up front and merges equal lists, so that a page is matched once per distinct list. The
 * single-bot test builds rules on demand and keeps them for later calls.
 */
#include "analysis/site/geo_site.h"

#include <algorithm>

#include "analysis/logs/known_bots.h"
#include "analysis/text_functions.h"
#include "core/text/ascii.h"

namespace quarnel::analysis {

namespace {

using namespace summary_flag;

// A robots.txt without a single "disallow" cannot block anything.
bool can_block(const std::optional<std::string>& robots_txt) {
  // Absent and blank texts leave first, which also makes the dereference below valid.
  if (!robots_txt || is_blank(*robots_txt)) return false;
  // Lowered because the directive may be written in any case. The word counts wherever it stands,
  // even in a robots.txt comment; that merely leads to rules being built.
  return core::text::ascii_lower(*robots_txt).find("disallow") != std::string::npos;
}

// Whether two crawlers' rules give every URL the same verdict: the same
// rules in the same order.
bool same_rules(const core::robots::RobotsRules& a, const core::robots::RobotsRules& b) {
  return std::ranges::equal(a.rules(), b.rules(), [](const core::robots::RobotsRule& x, const core::robots::RobotsRule& y) {
    return x.allow == y.allow && x.pattern == y.pattern;
  });
}

}  // namespace

// The pointers refer to entries of the constant AI_CRAWLERS table, so they stay valid after the
// return.
std::vector<std::pair<const AiCrawler*, core::robots::RobotsRules>> ai_bot_rules(
    const std::optional<std::string>& robots_txt) {
  std::vector<std::pair<const AiCrawler*, core::robots::RobotsRules>> out;
  if (!can_block(robots_txt)) return out;
  for (const AiCrawler& crawler : AI_CRAWLERS) {
    auto rules = core::robots::RobotsRules::build(crawler.robots_token, *robots_txt);
    if (rules) out.emplace_back(&crawler, std::move(*rules));
  }
  return out;
}

void geo_site_findings(const std::vector<PageSummary>& summaries, const core::SiteFacts& facts,
                       FindingSink findings) {
  std::string_view root = facts.origin;
  while (!root.empty() && root.back() == '/') root.remove_suffix(1);
  const std::string prefix = std::string(root) + "/";
  auto under_site = [&](const PageSummary& p) { return p.url.starts_with(prefix); };

  const PageSummary* home = nullptr;
  for (const PageSummary& p : summaries) {
    if (p.has(is_start_url) && under_site(p)) {
      home = &p;
      break;
    }
  }
  // A start page anywhere in the list wins over an earlier internal page, hence a second pass
  // instead of one mixed loop.
  if (home == nullptr) {
    for (const PageSummary& p : summaries) {
      if (p.has(is_internal) && under_site(p)) {
        home = &p;
        break;
      }
    }
  }
  if (home != nullptr && (facts.llms_txt_status == 404 || facts.llms_txt_status == 410)) {
    findings.push_back({"geo.llms_txt_missing", home->url, std::nullopt});
  }

  const auto rules = ai_bot_rules(facts.robots_txt);
  if (rules.empty()) return;
  // The crawlers without a group of their own share the same rules: each
  // distinct list is tested once a page, on the page's URL parsed once.
  std::vector<const core::robots::RobotsRules*> distinct;
  // For crawler k, the index of its list in `distinct`. Verdicts 0, 1, 1, 2 mean that four
  // crawlers need three matches a page. `distinct` points into `rules`, which must stay unchanged
  // while it is in use.
  std::vector<std::size_t> verdict_of;
  for (const auto& [crawler, bot_rules] : rules) {
    std::size_t j = 0;
    while (j < distinct.size() && !same_rules(*distinct[j], bot_rules)) ++j;
    if (j == distinct.size()) distinct.push_back(&bot_rules);
    verdict_of.push_back(j);
  }
  std::vector<char> allowed(distinct.size());
  for (const PageSummary& p : summaries) {
    if (!p.has(is_internal) || !p.has(is_html) || p.status != 200 || !under_site(p)) continue;
    const std::string target = core::robots::robots_match_target(p.url);
    for (std::size_t j = 0; j < distinct.size(); ++j) allowed[j] = distinct[j]->allows_target(target);
    std::string blocked;
    for (std::size_t k = 0; k < rules.size(); ++k) {
      if (allowed[verdict_of[k]]) continue;
      const AiCrawler* crawler = rules[k].first;
      findings.push_back({std::string(crawler->finding_id), p.url, std::nullopt});
      if (!blocked.empty()) blocked += ", ";
      blocked += crawler->robots_token;
    }
    // Pushed after the page's per-crawler findings, with the blocked tokens in table order as its
    // detail.
    if (!blocked.empty()) findings.push_back({"geo.ai_bots_blocked", p.url, std::move(blocked)});
  }
}

// Builds a fresh test, and so parses the rules again, on each call; for many URLs keep one
// BotRobotsTest.
bool bots_blocked_by_robots(const std::optional<std::string>& robots_txt, std::string_view bot_id,
                            std::string_view url) {
  return BotRobotsTest(robots_txt).blocked(bot_id, url);
}

// The text is held by reference, so the caller's optional must outlive this object and keep its
// value, as `can_block_` is worked out just once.
BotRobotsTest::BotRobotsTest(const std::optional<std::string>& robots_txt)
    : robots_txt_(robots_txt), can_block_(can_block(robots_txt)), rules_(KNOWN_BOTS.size()) {}

bool BotRobotsTest::blocked(std::string_view bot_id, std::string_view url) {
  const KnownBot* bot = find_known_bot(bot_id);
  if (bot == nullptr || !can_block_) return false;
  // The subtraction gives an index because `bot` points into KNOWN_BOTS, the table that `rules_`
  // was sized from.
  auto& slot = rules_[static_cast<std::size_t>(bot - KNOWN_BOTS.data())];
  if (!slot) {
    auto rules = core::robots::RobotsRules::build(bot->robots_token, *robots_txt_);
    // A failed build is stored as well, as an empty inner optional, so it is not tried again; the
    // bot then counts as not blocked.
    slot.emplace(rules ? std::optional<core::robots::RobotsRules>(std::move(*rules)) : std::nullopt);
  }
  return *slot && !(*slot)->allowed(url);
}

}  // namespace quarnel::analysis
