/*
 * Packs findings into small rows of numbers and unpacks them into full records slice by slice.
 * Adding a finding turns its issue id, URL and detail into indexes into shared tables, and sorting
 * moves only the rows, so those indexes stay valid. One routine turns a row back into a record,
 * both for slices and for the full list. Sorting belongs before the first slice is taken, because
 * the hand-out position counts rows and is not reset by a sort.
 */
#include "analysis/site/site_findings.h"

#include <algorithm>
#include <limits>
#include <tuple>

#include "analysis/site/finding_sink.h"

namespace quarnel::analysis {

void FindingSink::push_back(Finding finding) {
  if (list_) {
    list_->push_back(std::move(finding));
  } else {
    site_->add(std::move(finding));
  }
}

void SiteFindings::add(Finding finding) {
  Row row;
  auto [id, added] = id_numbers_.try_emplace(finding.issue_id, static_cast<std::uint16_t>(ids_.size()));
  if (added) ids_.push_back(std::move(finding.issue_id));
  row.id = id->second;
  // The top bit of a row's URL marks an index into other_urls_, so a page index that reaches that
  // bit is kept as text instead.
  if (const PageIndex page = index_.find(finding.url); page != kNoPage && page < kOtherUrl) {
    row.url = page;
  } else {
    auto [other, fresh] = other_url_numbers_.try_emplace(finding.url, static_cast<std::uint32_t>(other_urls_.size()));
    if (fresh) other_urls_.push_back(std::move(finding.url));
    row.url = kOtherUrl | other->second;
  }
  if (finding.detail) {
    const std::string& text = *finding.detail;
    // Only the last kept detail is compared: "a", "a", "b", "a" in a row keeps three spans, the
    // second "a" sharing the first one's.
    const bool repeated =
        !detail_spans_.empty() && detail_spans_.back().second == text.size() &&
        std::string_view(details_).substr(detail_spans_.back().first, text.size()) == text;
    if (!repeated) {
      detail_spans_.emplace_back(details_.size(), static_cast<std::uint32_t>(text.size()));
      details_ += text;
    }
    row.detail = static_cast<std::uint32_t>(detail_spans_.size() - 1);
  }
  rows_.push_back(row);
}

std::int64_t SiteFindings::url_id(const Row& row, std::span<const std::int64_t> page_ids) const {
  if (row.url & kOtherUrl) return 0;
  return row.url < page_ids.size() ? page_ids[row.url] : 0;
}

void SiteFindings::sort(std::span<const std::int64_t> page_ids) {
  std::vector<std::uint16_t> rank(ids_.size());
  {
    std::vector<std::uint16_t> order(ids_.size());
    for (std::uint16_t k = 0; k < order.size(); ++k) order[k] = k;
    std::sort(order.begin(), order.end(), [&](auto a, auto b) { return ids_[a] < ids_[b]; });
    // With ids_ {"h1", "amp"}, order is {1, 0} and rank is {1, 0}, so comparing ranks gives the
    // same order as comparing the id texts.
    for (std::uint16_t k = 0; k < order.size(); ++k) rank[order[k]] = k;
  }
  // Other URLs have no id here: they go last, as they come. The keys are
  // made once; the row's place breaks ties, so the order is stable.
  struct Keyed {
    std::int64_t id;
    std::uint32_t place;
    std::uint16_t rank;
  };
  std::vector<Keyed> keyed(rows_.size());
  for (std::size_t k = 0; k < rows_.size(); ++k) {
    const std::int64_t id = url_id(rows_[k], page_ids);
    keyed[k] = {id > 0 ? id : std::numeric_limits<std::int64_t>::max(), static_cast<std::uint32_t>(k),
                rank[rows_[k].id]};
  }
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    return std::tie(a.rank, a.id, a.place) < std::tie(b.rank, b.id, b.place);
  });
  std::vector<Row> sorted;
  sorted.reserve(rows_.size());
  for (const Keyed& k : keyed) sorted.push_back(rows_[k.place]);
  rows_ = std::move(sorted);
}

Finding SiteFindings::record(const Row& row) const {
  Finding f;
  fill(f, row);
  return f;
}

void SiteFindings::fill(Finding& f, const Row& row) const {
  f.issue_id = ids_[row.id];
  // Once keep_urls has run, page URLs come from urls_, since the summaries may be gone by then.
  f.url = (row.url & kOtherUrl) ? other_urls_[row.url & ~kOtherUrl]
                                 : own_urls_ ? urls_[row.url] : summaries_[row.url].url;
  if (row.detail != kNoDetail) {
    const auto [offset, size] = detail_spans_[row.detail];
    // An existing detail string is kept and overwritten, which lets it reuse its room.
    if (!f.detail) f.detail.emplace();
    f.detail->assign(details_, offset, size);
  } else {
    f.detail.reset();
  }
}

bool SiteFindings::next_slice(store::FindingSlice& slice, std::size_t limit,
                              std::span<const std::int64_t> page_ids) {
  slice.total = rows_.size();
  if (handed_out_ >= rows_.size()) {
    slice.findings.clear();
    slice.url_ids.clear();
    return false;
  }
  // The slice's findings are filled in place: the texts of the last slice
  // keep their room, so a slice costs no allocation once the texts fit.
  const std::size_t count = std::min(rows_.size() - handed_out_, limit);
  // The last slice shrinks to the rows left: 150 rows with a limit of 64 give 64, 64 and 22. The
  // limit must be above 0, or a loop that waits for false makes no progress.
  slice.findings.resize(count);
  slice.url_ids.resize(count);
  for (std::size_t k = 0; k < count; ++k, ++handed_out_) {
    fill(slice.findings[k], rows_[handed_out_]);
    slice.url_ids[k] = url_id(rows_[handed_out_], page_ids);
  }
  return true;
}

// Rows index this list without a check, so it needs an entry for each page that a row names.
void SiteFindings::keep_urls(std::vector<std::string> urls) {
  urls_ = std::move(urls);
  own_urls_ = true;
}

std::vector<Finding> SiteFindings::records() const {
  std::vector<Finding> out;
  out.reserve(rows_.size());
  for (const Row& row : rows_) out.push_back(record(row));
  return out;
}

}  // namespace quarnel::analysis
