// Table tests of the rule groups: each case edits a fixture page (and the
// configuration), runs the whole per-page check and compares the findings
// of the watched ids, in raise order, with the expected ones.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analysis/page_fixtures.h"
#include "analysis/rules/check_response_rules.h"

namespace quarnel::analysis::testing {

struct Expected {
  std::string id;
  std::optional<std::string> detail;
  friend bool operator==(const Expected&, const Expected&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const Expected& e) {
  return out << e.id << (e.detail ? " [" + *e.detail + "]" : std::string());
}

using PageEdit = std::function<void(core::PageRecord& page, core::CrawlConfig& config)>;

struct RuleCase {
  std::string name;
  PageEdit edit;
  std::vector<Expected> expected;
};

// The findings whose id begins with one of the watched prefixes.
inline std::vector<Expected> watched_findings(const std::vector<Finding>& findings,
                                              const std::vector<std::string>& watched) {
  std::vector<Expected> out;
  for (const Finding& f : findings) {
    for (const std::string& prefix : watched) {
      if (f.issue_id.starts_with(prefix)) {
        out.push_back({f.issue_id, f.detail});
        break;
      }
    }
  }
  return out;
}

inline void expect_cases(const std::vector<RuleCase>& cases, const std::vector<std::string>& watched,
                         const core::PageRecord& base = html_page()) {
  for (const RuleCase& c : cases) {
    core::PageRecord page = base;
    core::CrawlConfig config;
    if (c.edit) c.edit(page, config);
    // As in a crawl, the site is the one the crawl started at.
    if (config.start_urls.empty()) config.start_urls = {page.url};
    const std::vector<Finding> findings = check_response_rules(page, config);
    EXPECT_EQ(watched_findings(findings, watched), c.expected) << "case: " << c.name;
  }
}

}  // namespace quarnel::analysis::testing
