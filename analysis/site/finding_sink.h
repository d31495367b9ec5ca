// Where a site analysis puts its findings: a plain list (what the tests
// read), or the post-crawl analysis' compact store of a whole site's
// findings. Passed by value: it only points at its target.
#pragma once

#include <vector>

#include "analysis/finding.h"

namespace quarnel::analysis {

class SiteFindings;

class FindingSink {
 public:
  // Implicit, so a list goes wherever a sink does.
  FindingSink(std::vector<Finding>& list) : list_(&list) {}  // NOLINT(google-explicit-constructor)
  FindingSink(SiteFindings& site) : site_(&site) {}          // NOLINT(google-explicit-constructor)

  void push_back(Finding finding);

 private:
  std::vector<Finding>* list_ = nullptr;
  SiteFindings* site_ = nullptr;
};

}  // namespace quarnel::analysis
