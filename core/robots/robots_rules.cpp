/*
 * Picks out of a parsed robots.txt the rules for one crawler and judges URLs against them.
 * Building copies the rules of each chosen group into one flat list, so the verdict no longer
 * depends on which group a rule came from. A URL is first reduced to a normalised path and query,
 * then compared with that list. Patterns went through the same normalisation when parsed, which
 * lets "/%7Euser" match "/~user".
 */
#include "core/robots/robots_rules.h"

#include "core/robots/path_pattern.h"
#include "core/text/ascii.h"
#include "core/url/url.h"

namespace quarnel::core::robots {
namespace {

bool is_token_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '-';
}

// Digits are not token characters, so "Bot2/1.0" gives "bot". Lower case on both sides lets build
// compare with ==.
std::string leading_token(std::string_view s) {
  size_t n = 0;
  while (n < s.size() && is_token_char(s[n])) ++n;
  return text::ascii_lower(s.substr(0, n));
}

}  // namespace

// Path and query, "/" when empty.
std::string robots_match_target(std::string_view url) {
  if (auto parsed = Url::parse(url); parsed && parsed->has_host()) {
    std::string target(parsed->pathname());
    if (target.empty()) target = "/";
    target += parsed->search();
    return normalize_robots_path(target);
  }
  // Reached for input without a host: "a?b#c" becomes "/a?b", and an empty string becomes "/".
  std::string_view path = url.substr(0, url.find('#'));
  std::string target(path);
  if (!target.starts_with('/')) target.insert(0, "/");
  return normalize_robots_path(target);
}

std::optional<std::string> robots_product_token(std::string_view agent) {
  while (!agent.empty() && (agent.front() == ' ' || agent.front() == '\t')) agent.remove_prefix(1);
  std::string token = leading_token(agent);
  if (token.empty()) return std::nullopt;
  return token;
}

Result<RobotsRules, std::string> RobotsRules::build(std::string_view agent, std::string_view body) {
  return build(agent, parse_robots_txt(body));
}

Result<RobotsRules, std::string> RobotsRules::build(std::string_view agent, const RobotsTxt& file) {
  auto token = robots_product_token(agent);
  if (!token) return fail("robots.txt agent name has no product token: " + std::string(agent));
  RobotsRules out;
  out.sitemaps_ = file.sitemaps;
  auto take = [&](const RobotsGroup& group) {
    out.rules_.insert(out.rules_.end(), group.rules.begin(), group.rules.end());
    // The first chosen group that has a delay sets it; later ones don't override it.
    if (!out.crawl_delay_) out.crawl_delay_ = group.crawl_delay;
  };
  for (const auto& group : file.groups) {
    for (const auto& name : group.user_agents) {
      if (name != "*" && leading_token(name) == *token) {
        out.named_group_ = true;
        take(group);
        // Stops after one hit, so a group naming the crawler twice adds its rules once.
        break;
      }
    }
  }
  // Tests the flag, not rules_: a named group without rules still keeps the "*" groups out.
  if (!out.named_group_) {
    for (const auto& group : file.groups) {
      for (const auto& name : group.user_agents) {
        if (name == "*") {
          take(group);
          break;
        }
      }
    }
  }
  return out;
}

bool RobotsRules::allowed(std::string_view url) const { return allows_target(robots_match_target(url)); }

bool RobotsRules::allows_target(std::string_view target) const {
  if (target == "/robots.txt") return true;
  size_t best = 0;
  bool matched = false;
  bool allow = true;
  for (const auto& rule : rules_) {
    if (!pattern_matches(rule.pattern, target)) continue;
    size_t length = rule.pattern.size();
    // Length is counted on the normalised pattern, wildcards included. An equal length falls to
    // the branch below, which can only turn the verdict to allow, so file order doesn't matter.
    if (!matched || length > best) {
      best = length;
      allow = rule.allow;
      matched = true;
    } else if (length == best && rule.allow) {
      allow = true;
    }
  }
  return allow;
}

}  // namespace quarnel::core::robots
