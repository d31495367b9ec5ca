/*
 * Supplies the fallbacks for readers and writers without a more direct way. They are built on the
 * virtual slots, so overriding all_page_records, links_to or replace_findings changes them too,
 * while those that need URL ids simply fail. A visitor that returns false ends the walk.
 */
#include "store/crawl_reader.h"

#include <algorithm>
#include <map>

#include "store/query_support.h"

namespace quarnel::store {

namespace {
StoreError no_ids() { return StoreError::storage("this reader has no URL ids"); }
}  // namespace

StoreResult<void> CrawlReader::all_page_summaries(const std::function<bool(StoredSummary&)>& visitor) {
  return all_page_records([&](const core::PageRecord& record) {
    // A fresh copy for each record, so the visitor may move parts out of it.
    StoredSummary page;
    page.url = record.url;
    page.site = site_values_of(record);
    page.record = record;
    return visitor(page);
  });
}

StoreResult<void> CrawlReader::all_urls(const std::function<bool(std::int64_t, std::string_view)>&) {
  return core::fail(no_ids());
}

StoreResult<void> CrawlReader::all_link_ids(const std::function<bool(const LinkIds&)>&) {
  return core::fail(no_ids());
}

StoreResult<void> CrawlReader::all_stored_pages(const std::function<bool(StoredPage)>&) {
  return core::fail(no_ids());
}

StoreResult<void> CrawlReader::all_link_anchors(core::LinkKind, const std::function<bool(const LinkAnchor&)>&) {
  return core::fail(no_ids());
}

StoreResult<void> CrawlReader::all_page_records_with_links(const PageWithLinks& visitor) {
  // Keeps a links_from error apart from the walk's result, since to all_page_records the false
  // returned below is only a visitor that stopped.
  StoreResult<void> links_read;
  const std::vector<core::Link> none;
  auto walked = all_page_records([&](const core::PageRecord& record) {
    // Pages without parsed data, and records that carry their own links, get the empty list and
    // cost no query; the visitor finds the latter's links in the record.
    if (!record.data || !record.data->links.empty()) return visitor(record, none);
    auto links = links_from(record.url);
    if (!links) {
      links_read = core::fail(std::move(links).error());
      return false;
    }
    return visitor(record, *links);
  });
  if (!walked) return walked;
  return links_read;
}

StoreResult<std::vector<core::Link>> CrawlReader::counted_links_to_at_most(const std::string& url,
                                                                            std::uint64_t limit) {
  STORE_TRY(links, links_to(url));
  // Reads each source's record once, and a source without a record counts as not internal. With
  // limit 2 and links from A (internal), B (external) and A again, both A links are returned after
  // two record reads.
  std::map<std::string, bool> internal_sources;
  std::vector<core::Link> counted;
  for (core::Link& link : links) {
    if (counted.size() >= limit) break;
    if (!core::counts_as_link(link.kind) || link.from == url) continue;
    auto known = internal_sources.find(link.from);
    if (known == internal_sources.end()) {
      STORE_TRY(source, page_record(link.from));
      known = internal_sources.emplace(link.from, source && source->is_internal).first;
    }
    if (known->second) counted.push_back(std::move(link));
  }
  return counted;
}

StoreResult<bool> CrawlReader::holds_url(const std::string& url) {
  STORE_TRY(record, page_record(url));
  return record.has_value();
}

StoreResult<void> CrawlReader::links_of_kinds(std::span<const core::LinkKind> kinds, std::string_view to_prefix,
                                              const Visitor<core::Link>& visitor) {
  return all_links([&](const core::Link& link) {
    // Returning true passes over the link and keeps the walk going. Empty `kinds` match nothing;
    // an empty prefix matches any target.
    if (std::find(kinds.begin(), kinds.end(), link.kind) == kinds.end() || !link.to.starts_with(to_prefix)) {
      return true;
    }
    return visitor(link);
  });
}

StoreResult<void> CrawlWriter::update_site_values(std::span<const std::pair<std::int64_t, SiteValues>>) {
  return core::fail(no_ids());
}

StoreResult<void> CrawlWriter::replace_findings_in_slices(const std::vector<std::string>& prefixes,
                                                         const std::function<bool(FindingSlice&)>& next) {
  std::vector<Finding> all;
  // The same slice goes to each call with its moved-from rows still in it, so `next` must replace
  // the contents, not append. Nothing is written until `next` returns false.
  for (FindingSlice slice; next(slice);) {
    all.insert(all.end(), std::make_move_iterator(slice.findings.begin()),
               std::make_move_iterator(slice.findings.end()));
  }
  return replace_findings(prefixes, all);
}

StoreResult<void> CrawlWriter::update_site_values_in_slices(const std::function<bool(SiteValueRows&)>& next) {
  SiteValueRows all;
  for (SiteValueRows slice; next(slice);) {
    all.insert(all.end(), std::make_move_iterator(slice.begin()), std::make_move_iterator(slice.end()));
  }
  // Fails for a writer that keeps the default update_site_values, though only after `next` has
  // been drained.
  return update_site_values(all);
}

}  // namespace quarnel::store
