// What the fetcher needs of a robots.txt parser: rules built for one agent
// name that answer allowed or disallowed for a URL.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

namespace quarnel::fetch {

class RobotsRules {
 public:
  virtual ~RobotsRules() = default;
  // `url` is the full URL text; the rules look at its path and query.
  virtual bool allowed(std::string_view url) const = 0;
};

// The rule set for `agent` from a robots.txt body, or null when the parser
// refuses the body (nothing is then restricted).
using RobotsParser =
    std::function<std::shared_ptr<const RobotsRules>(std::string_view body, std::string_view agent)>;

}  // namespace quarnel::fetch
