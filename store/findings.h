// Findings of a crawl and accepted findings: the reads over `issues`, the
// removal of findings by id prefix, and the acceptances that move covered
// findings into `issues_shelved` and back.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/accepted.h"
#include "store/crawl_access.h"
#include "store/finding.h"

namespace quarnel::store {

// (finding id, number of distinct URLs), ordered by id.
using FindingCounts = std::vector<std::pair<std::string, std::int64_t>>;

StoreResult<FindingCounts> finding_counts(CrawlAccess& crawl);
// The same on a connection the caller holds (inside its own transaction),
// without a flush; `crawl` names the damaged rows.
StoreResult<FindingCounts> finding_counts(CrawlAccess& crawl, sqlite3* db);
// One page of the rows of `id` in (URL id, detail) order; the rows before
// `offset` are still stepped over, so for reading a finding through use
// next_finding_urls.
StoreResult<std::vector<Finding>> finding_urls(CrawlAccess& crawl, const std::string& id,
                                               std::int64_t offset, std::uint64_t limit);

// Where the next page of one finding's rows begins: just past the last row
// read (the table's key, so a page costs its own rows whatever came before).
struct FindingCursor {
  std::int64_t url_id = std::numeric_limits<std::int64_t>::min();  // nothing read yet
  std::string detail;
};
// The rows of `id` after `cursor`, at most `limit`, in the order of
// finding_urls; moves the cursor past them. Fewer than `limit` rows: the end.
StoreResult<std::vector<Finding>> next_finding_urls(CrawlAccess& crawl, const std::string& id,
                                                    FindingCursor& cursor, std::uint64_t limit);
// Each URL of `id` once, in URL-id order, through one statement on a read
// connection held until the end: for reading a finding through without
// keeping its rows. The view passed to `visit` lives only for that call.
StoreResult<void> visit_finding_urls(CrawlAccess& crawl, const std::string& id,
                                     const std::function<void(std::string_view url)>& visit);
// Rows of one id (a URL with two details counts twice).
StoreResult<std::int64_t> finding_count(CrawlAccess& crawl, const std::string& id);
StoreResult<std::vector<Finding>> findings_of_url(CrawlAccess& crawl, const std::string& url);
StoreResult<std::vector<Finding>> all_findings(CrawlAccess& crawl);
// The first `limit` rows of all_findings.
StoreResult<std::vector<Finding>> findings_at_most(CrawlAccess& crawl, std::uint64_t limit);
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
// The same with the findings handed over slice by slice by `next` (false: no
// more), URL ids given beside a slice used as they are.
StoreResult<void> replace_findings_in_slices(CrawlAccess& crawl, const std::vector<std::string>& prefixes,
                                            const std::function<bool(FindingSlice&)>& next);
// The same for exactly the ids given, each cleared once.
StoreResult<void> replace_findings_of_ids(CrawlAccess& crawl, const std::vector<std::string>& ids,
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
