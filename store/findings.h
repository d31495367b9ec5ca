// Findings of a crawl and accepted findings: the reads over `issues`, the
// removal of findings by id prefix, and the acceptances that move covered
// findings into `issues_shelved` and back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "store/crawl_access.h"

namespace quarnel::store {

struct Finding {
  std::string issue_id;
  std::string url;
  std::optional<std::string> detail;  // the empty text reads as none
  friend bool operator==(const Finding&, const Finding&) = default;
};

struct AcceptedFinding {
  std::string rule;
  std::optional<std::string> url;  // none for a whole-rule acceptance
  std::string note;
  std::int64_t at = 0;             // Unix seconds
  std::int64_t shelved_urls = 0;   // filled by reads
  friend bool operator==(const AcceptedFinding&, const AcceptedFinding&) = default;
};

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
// The same read on a given connection (also used on a file that is not open).
StoreResult<std::vector<AcceptedFinding>> read_accepted_findings(sqlite3* db);

// Removes every finding, or those whose id begins with `prefix`, from
// `issues` and `issues_shelved` in one transaction; acceptances stay.
StoreResult<void> clear_findings(CrawlAccess& crawl, const std::optional<std::string>& prefix);
StoreResult<void> accept_finding(CrawlAccess& crawl, const std::string& rule,
                                 const std::optional<std::string>& url, const std::string& note);
StoreResult<void> import_accepted(CrawlAccess& crawl, const std::vector<AcceptedFinding>& records);
// True when an acceptance row was removed.
StoreResult<bool> unaccept_finding(CrawlAccess& crawl, const std::string& rule,
                                   const std::optional<std::string>& url);

// Inside the caller's transaction on the writer connection.
StoreResult<void> shelve_accepted(sqlite3* db);
StoreResult<void> unshelve(sqlite3* db);

// The message of an acceptance for a URL the file does not know.
std::string not_in_crawl_message(const std::string& url);

}  // namespace quarnel::store
