// Findings of a crawl and accepted findings: the reads over `issues`, the
// removal of findings by id prefix, and the acceptances that move covered
// findings into `issues_shelved` and back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "store/accepted.h"
#include "store/crawl_access.h"
#include "store/finding.h"

namespace quarnel::store {

// (finding id, number of distinct URLs), ordered by id.
using FindingCounts = std::vector<std::pair<std::string, std::int64_t>>;

StoreResult<FindingCounts> finding_counts(CrawlAccess& crawl);
StoreResult<std::vector<Finding>> finding_urls(CrawlAccess& crawl, const std::string& id,
                                               std::int64_t offset, std::uint64_t limit);
// Rows of one id (a URL with two details counts twice).
StoreResult<std::int64_t> finding_count(CrawlAccess& crawl, const std::string& id);
StoreResult<std::vector<Finding>> findings_of_url(CrawlAccess& crawl, const std::string& url);
StoreResult<std::vector<Finding>> all_findings(CrawlAccess& crawl);
StoreResult<std::vector<AcceptedFinding>> accepted_findings(CrawlAccess& crawl);

// Removes every finding, or those whose id begins with `prefix`, from
// `issues` and `issues_shelved` in one transaction; acceptances stay.
StoreResult<void> clear_findings(CrawlAccess& crawl, const std::optional<std::string>& prefix);
// Replaces the findings of the ids beginning with any of `prefixes` by
// `findings`, in one transaction on the writer connection: a failure leaves
// the previous findings whole. Acceptances stay, and the new findings they
// cover go straight to `issues_shelved`.
StoreResult<void> replace_findings(CrawlAccess& crawl, const std::vector<std::string>& prefixes,
                                   const std::vector<Finding>& findings);
StoreResult<void> accept_finding(CrawlAccess& crawl, const std::string& rule,
                                 const std::optional<std::string>& url, const std::string& note);
StoreResult<void> import_accepted(CrawlAccess& crawl, const std::vector<AcceptedFinding>& records);
// True when an acceptance row was removed.
StoreResult<bool> unaccept_finding(CrawlAccess& crawl, const std::string& rule,
                                   const std::optional<std::string>& url);

// Moves back every shelved finding that no acceptance covers any more;
// inside the caller's transaction on the writer connection.
StoreResult<void> unshelve(sqlite3* db);

// The message of an acceptance for a URL the file does not know.
std::string not_in_crawl_message(const std::string& url);

}  // namespace quarnel::store
