// The findings of one post-crawl run, held compactly until they are
// written: issue ids and the URLs of pages as numbers, details in one text
// where a detail repeated by the next finding is kept once. A whole site's
// findings (several per page on large sites) then take a fraction of what a
// list of records would.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "analysis/finding.h"
#include "analysis/page_summary.h"
#include "analysis/site/url_index.h"
#include "store/finding.h"

namespace quarnel::analysis {

class SiteFindings {
 public:
  // A finding's URL that is a page's is kept as its page index.
  SiteFindings(const std::vector<PageSummary>& summaries, const UrlIndex& index)
      : summaries_(summaries), index_(index) {}

  void add(Finding finding);
  std::size_t size() const { return rows_.size(); }

  // Puts the findings in the order of the issues table's key as far as it
  // is known here (issue id, then URL id), so they are written in order.
  void sort(std::span<const std::int64_t> page_ids);
  // The next at most `limit` findings into `slice`, with the URL ids of the
  // pages beside them (0 for other URLs); false once all were handed out.
  bool next_slice(store::FindingSlice& slice, std::size_t limit, std::span<const std::int64_t> page_ids);

  // Every finding as a record, in order (for tests).
  std::vector<Finding> records() const;

  // Takes over the pages' URLs, by page index, so that the summaries can go
  // before the findings are handed out; nothing is added after.
  void keep_urls(std::vector<std::string> urls);

 private:
  static constexpr std::uint32_t kOtherUrl = 0x80000000u;
  static constexpr std::uint32_t kNoDetail = 0xFFFFFFFFu;
  struct Row {
    std::uint32_t url = 0;     // page index, or kOtherUrl | index into other_urls_
    std::uint32_t detail = kNoDetail;  // index into detail_spans_
    std::uint16_t id = 0;      // index into ids_
  };
  Finding record(const Row& row) const;
  void fill(Finding& f, const Row& row) const;
  std::int64_t url_id(const Row& row, std::span<const std::int64_t> page_ids) const;

  const std::vector<PageSummary>& summaries_;
  const UrlIndex& index_;
  std::vector<Row> rows_;
  std::vector<std::string> urls_;  // the pages' URLs, once kept
  bool own_urls_ = false;
  std::vector<std::string> ids_;
  std::unordered_map<std::string, std::uint16_t> id_numbers_;
  std::vector<std::string> other_urls_;
  std::unordered_map<std::string, std::uint32_t> other_url_numbers_;
  std::string details_;
  std::vector<std::pair<std::uint64_t, std::uint32_t>> detail_spans_;  // offset, size
  std::size_t handed_out_ = 0;
};

}  // namespace quarnel::analysis
