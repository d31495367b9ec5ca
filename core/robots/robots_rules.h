// The robots.txt rules that apply to one crawler, and the verdict for a URL.
//
//   auto rules = RobotsRules::build("Quarnel", body);
//   if (rules && !rules->allowed("https://shop.test/cart?x=1")) skip();
//
// The crawler is named by its product token (the leading letters, "_" and
// "-" of the agent name: "Quarnel/1.0" -> "Quarnel"). Groups whose
// user-agent token equals it, ignoring case, apply together; without one,
// the "*" groups do; without those nothing is restricted. A URL's path and
// query are matched against every rule: the longest matching pattern
// decides, allow winning a tie, and no match allows. /robots.txt itself is
// always allowed.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "core/robots/robots_txt.h"

namespace quarnel::core::robots {

// The product token of an agent name, or none when it does not start with one.
std::optional<std::string> robots_product_token(std::string_view agent);

// The part of `url` (absolute, or a path with its query) that rules match:
// its path and query, normalised. One URL tested against several crawlers'
// rules is parsed once this way.
std::string robots_match_target(std::string_view url);

class RobotsRules {
 public:
  // Fails only for an agent name without a product token; any body builds.
  static Result<RobotsRules, std::string> build(std::string_view agent, std::string_view body);
  static Result<RobotsRules, std::string> build(std::string_view agent, const RobotsTxt& file);

  // `url` is an absolute URL or a path (with its query).
  bool allowed(std::string_view url) const;
  // The same verdict for a target robots_match_target gave.
  bool allows_target(std::string_view target) const;

  const std::vector<RobotsRule>& rules() const { return rules_; }
  // Whether a group named this crawler (rather than "*" or none).
  bool named_group() const { return named_group_; }
  std::optional<double> crawl_delay() const { return crawl_delay_; }
  // Every sitemap line of the file, whichever group it stood in.
  const std::vector<std::string>& sitemaps() const { return sitemaps_; }

 private:
  std::vector<RobotsRule> rules_;
  bool named_group_ = false;
  std::optional<double> crawl_delay_;
  std::vector<std::string> sitemaps_;
};

}  // namespace quarnel::core::robots
