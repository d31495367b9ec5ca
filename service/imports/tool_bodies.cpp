/*
 * Does the blocking reads, writes and removals behind a few tools, each function taking what it
 * needs as arguments and keeping no state of its own. Those on an open crawl read its data through
 * crawl.io, turn store errors into service errors and return at the first failure. Proposals are
 * checked one by one and written once at the end; finding rows are either paged by the store or
 * filtered here in chunks. Removal works through one descriptor of the folder and needs the file
 * identity taken earlier by the caller.
 */
#include "service/imports/tool_bodies.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <set>

#include "analysis/cards/page_card.h"
#include "core/fs/unique_fd.h"
#include "export/finding_counts.h"
#include "service/crawls/accepted_findings.h"
#include "service/crawls/crawl_handle.h"
#include "service/imports/crawl_work.h"
#include "service/crawls/issue_exclude.h"
#include "store/cards.h"
#include "store/crawl_file.h"
#include "store/findings.h"
#include "store/side_files.h"

namespace quarnel::service {

namespace fs = std::filesystem;

namespace {

// Serves both as the size of a store read and as the mark of the last one, so the two uses must
// stay equal.
constexpr std::uint64_t kFindingChunk = exporting::kFindingRowsPage;

std::string not_in_crawl(const std::string& url) {
  return url + " is not in this crawl";
}

}  // namespace

ServiceResult<std::vector<ProposalOutcome>> record_card_proposals(
    OpenCrawl& crawl, const std::string& url, const std::vector<ProposedProperty>& properties,
    const std::optional<std::string>& proposed_by, const CardProposalRules& rules,
    core::Timestamp now) {
  auto page = from_store_result(crawl.io->page_record(url));
  if (!page) return core::fail(std::move(page).error());
  if (!*page) return core::fail(ServiceError::not_found(not_in_crawl(url)));
  // Comes before the text is touched: a page without data is no card page, so data can be
  // dereferenced below.
  if (!analysis::cards::is_card_page(**page)) return core::fail(ServiceError::invalid_input(std::string(kNoCardForUrl)));
  const std::string& text = (*page)->data->text;
  auto stored = from_store_result(store::card_properties(crawl.io->access(), url));
  if (!stored) return core::fail(std::move(stored).error());
  // Built once, from the stored properties: proposals of one call are not checked against each
  // other, apart from the repeated key.
  const core::Card card = rules.build_page_card(**page, *stored);

  const auto stamp = std::chrono::floor<std::chrono::milliseconds>(now);
  std::vector<ProposalOutcome> outcomes;
  std::vector<core::CardProperty> made;
  std::set<std::string> seen;
  for (const ProposedProperty& p : properties) {
    ProposalOutcome outcome{p.key, false, std::nullopt};
    // The key is claimed before the check, so a second price is refused even when the first price
    // was refused.
    if (!seen.insert(p.key).second) {
      outcome.message = std::string(kSamePropertyTwice);
    } else if (auto refused = rules.check_card_proposal(card, text, p.key, p.value, p.quote)) {
      outcome.message = std::move(*refused);
    } else {
      core::CardProperty property;
      property.url = url;
      property.key = p.key;
      property.value = p.value;
      property.evidence = p.quote;
      // A key that has no class of its own is recorded as an inference.
      property.property_class =
          core::card_field_class(p.key).value_or(core::PropertyClass::inference);
      property.source = core::PropertySource::agent;
      property.status = core::PropertyStatus::proposed;
      property.proposed_by = proposed_by;
      property.created_at = stamp;
      property.updated_at = stamp;
      made.push_back(std::move(property));
      // Reaches the caller only if the write below succeeds; a failed write returns the error
      // instead of the outcomes.
      outcome.accepted = true;
    }
    outcomes.push_back(std::move(outcome));
  }
  if (!made.empty()) {
    auto written = from_store_result(store::upsert_card_properties(crawl.io->access(), made));
    if (!written) return core::fail(std::move(written).error());
  }
  return outcomes;
}

ServiceResult<IssueUrlsPage> finding_urls_page(OpenCrawl& crawl,
                                               const std::vector<std::string>& settings_patterns,
                                               const std::string& issue_id, std::uint64_t offset,
                                               std::uint64_t limit) {
  if (auto flushed = crawl.plugin_data->flush_columns(); !flushed) {
    return core::fail(ServiceError::from_core(flushed.error()));
  }
  IssueUrlsPage page;
  page.issue_id = issue_id;
  page.offset = offset;
  // A limit of 0 becomes 1, and the loop below relies on that: it compares the size with the limit
  // only after adding a row.
  page.limit = std::clamp<std::uint64_t>(limit, 1, kMaxIssueUrlsPage);
  auto filter =
      issue_exclude_filter(settings_patterns, crawl.file->shared_config()->issue_exclude_url_patterns);
  if (!filter) return core::fail(std::move(filter).error());
  store::CrawlAccess& access = crawl.io->access();
  auto counts = from_store_result(
      exporting::finding_counts_after_exclusions(access, *filter, crawl.caches->adjusted_counts));
  if (!counts) return core::fail(std::move(counts).error());
  // Counts are per URL, not per row, so two rows of one URL add 1; an issue id without a count
  // keeps the initial total.
  for (const auto& [id, urls] : *counts) {
    if (id == issue_id) page.total = static_cast<std::uint64_t>(std::max<std::int64_t>(urls, 0));
  }
  if (filter->empty()) {
    // With nothing to exclude the store can apply the offset itself. It takes a signed number, so
    // a larger offset is capped instead of turning negative.
    auto rows = from_store_result(store::finding_urls(
        access, issue_id, static_cast<std::int64_t>(std::min<std::uint64_t>(offset, INT64_MAX)),
        page.limit));
    if (!rows) return core::fail(std::move(rows).error());
    page.rows = std::move(*rows);
    return page;
  }
  std::uint64_t skip = offset;
  for (store::FindingCursor cursor;;) {
    auto rows = from_store_result(store::next_finding_urls(access, issue_id, cursor, kFindingChunk));
    if (!rows) return core::fail(std::move(rows).error());
    for (store::Finding& row : *rows) {
      // Excluded rows are dropped before the offset is counted: with rows /b, /b, /tag/x and
      // offset 1, the first /b uses up the skip and the second is returned.
      if (filter->matches(row.url)) continue;
      if (skip > 0) {
        --skip;
        continue;
      }
      page.rows.push_back(std::move(row));
      if (page.rows.size() == page.limit) return page;
    }
    // A short chunk is the last; when the rows fill the last chunk exactly, one more read comes
    // back empty and ends the loop.
    if (rows->size() < kFindingChunk) return page;
  }
}

ServiceResult<std::optional<std::string>> card_page_text(OpenCrawl& crawl, const std::string& url) {
  auto page = from_store_result(crawl.io->page_record(url));
  if (!page) return core::fail(std::move(page).error());
  if (!*page) return core::fail(ServiceError::not_found(not_in_crawl(url)));
  if (!(*page)->data) return std::optional<std::string>();
  return std::optional<std::string>(std::move((*page)->data->text));
}

std::vector<store::AcceptedFinding> previous_accepted_findings(const fs::path& crawls_dir,
                                                               const core::CrawlConfig& config) {
  return accepted_from_previous_crawl(crawls_dir, config);
}

ServiceResult<void> remove_crawl_files(const fs::path& crawl_file, const std::optional<store::FileIdentity>& checked) {
  const auto io_error = [&](int code) {
    const std::error_code ec(code, std::generic_category());
    return core::fail(ServiceError::from_core(store::StoreError::io(crawl_file.string() + ": " + ec.message(), ec)));
  };
  const fs::path folder = crawl_file.has_parent_path() ? crawl_file.parent_path() : fs::path(".");
  // Every name is taken in this opening of the folder, so a folder swapped
  // for a link meanwhile leads nowhere else.
  const core::fs::UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // A missing folder means the files are gone already, which counts as success.
  if (!dir) return errno == ENOENT ? ServiceResult<void>{} : io_error(errno);
  const std::string name = crawl_file.filename().string();
  // 0, or the system's error; a name already gone is no error.
  const auto unlink = [&](const std::string& entry) {
    return (::unlinkat(dir.get(), entry.c_str(), 0) == 0 || errno == ENOENT) ? 0 : errno;
  };
  struct stat st {};
  if (::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    // The name itself was examined, so a link fails the regular-file test whatever it points to.
    if (!checked || !S_ISREG(st.st_mode) || store::FileIdentity{st.st_dev, st.st_ino} != *checked) {
      return core::fail(
          ServiceError::from_core(store::StoreError::io(store::replaced_at_open_message(crawl_file))));
    }
    if (const int failed = unlink(name)) return io_error(failed);
  } else if (errno != ENOENT) {
    return io_error(errno);
  }
  // Reached also when the crawl file was already gone, so a repeated call clears what an
  // interrupted one left.
  for (const char* side : {"-wal", "-shm"}) {
    if (const int failed = unlink(name + side)) return io_error(failed);
  }
  for (const char* side : {"-plugins.db", "-plugins.db-wal", "-plugins.db-shm"}) (void)unlink(name + side);
  // What was set aside beside the crawl was kept for its user until the crawl goes.
  (void)store::remove_set_aside_files(dir.get(), name);
  return {};
}

}  // namespace quarnel::service
