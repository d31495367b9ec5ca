// The finding-exclusion filter that the service builds for one request from
// the URL patterns of the settings and of the crawl's configuration: whether
// a URL matches any of them. The store only asks that question.
#pragma once

#include <string_view>

namespace quarnel::store {

class FindingExclusions {
 public:
  virtual ~FindingExclusions() = default;
  // True when the filter holds no pattern at all.
  virtual bool empty() const = 0;
  // Whether any pattern is found anywhere in `url`.
  virtual bool matches(std::string_view url) const = 0;
};

}  // namespace quarnel::store
