// The blocking work behind five MCP tools, each run as one closure on the
// blocking pool: recording an agent's proposed card
// properties, paging the URLs of one finding under the exclusion patterns,
// the page text of a card, the accepted findings of an earlier crawl of the
// same target, and the removal of a deleted crawl's files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cards/card.h"
#include "core/config/crawl_config.h"
#include "core/records/timestamp.h"
#include "service/service.h"
#include "store/accepted.h"
#include "store/file_identity.h"
#include "store/finding.h"
#include "store/page_card_builder.h"

namespace quarnel::service {

// What the product-card subsystem answers for a proposal: the page's card
// (from PageCardBuilder) and the check of one proposed property against the
// card and the page text.
class CardProposalRules : public store::PageCardBuilder {
 public:
  // The refusal message, or none when the proposal may be recorded.
  virtual std::optional<std::string> check_card_proposal(const core::Card& card,
                                                         std::string_view page_text,
                                                         std::string_view key,
                                                         std::string_view value,
                                                         std::string_view quote) const = 0;
};

inline constexpr std::string_view kSamePropertyTwice =
    "the same property appears twice in one call";
inline constexpr std::string_view kNoCardForUrl =
    "this URL has no card: cards are built for internal, indexable HTML pages";

// One outcome per proposal in call order; the accepted ones are written
// together in one transaction, or nothing is written and the call fails.
ServiceResult<std::vector<ProposalOutcome>> record_card_proposals(
    OpenCrawl& crawl, const std::string& url, const std::vector<ProposedProperty>& properties,
    const std::optional<std::string>& proposed_by, const CardProposalRules& rules,
    core::Timestamp now);

// The rows of one finding from `offset`, at most `limit` (1 to 10,000);
// rows whose URL an exclusion pattern matches are neither returned nor
// counted by the offset.
ServiceResult<IssueUrlsPage> finding_urls_page(OpenCrawl& crawl,
                                               const std::vector<std::string>& settings_patterns,
                                               const std::string& issue_id, std::uint64_t offset,
                                               std::uint64_t limit);

// The page text of the URL's record; none when the record has no page data.
ServiceResult<std::optional<std::string>> card_page_text(OpenCrawl& crawl, const std::string& url);

// The accepted findings of the newest earlier crawl of the same target in
// the crawls folder; empty when there is none. Never fails.
std::vector<store::AcceptedFinding> previous_accepted_findings(
    const std::filesystem::path& crawls_dir, const core::CrawlConfig& config);

// The crawl file `checked` (the one its name held when it was checked) with
// its -wal and -shm files (absent ones are no error), then the plug-in side
// database and its -wal and -shm files, whose failures are ignored. Each is
// removed from the folder the name led to when the removal began, no link
// followed; nothing goes when the name now holds another file than
// `checked`, or any file when `checked` is none: io
// replaced_at_open_message.
ServiceResult<void> remove_crawl_files(const std::filesystem::path& crawl_file,
                                       const std::optional<store::FileIdentity>& checked);

}  // namespace quarnel::service
