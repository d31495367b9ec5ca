/*
 * Collects findings from the stored bot hits and page records in one list, then hands that list to
 * the writer in a single replace call. A failed read returns before that call, so stored findings
 * change only once the reads have succeeded. The hits are loaded first because both later passes
 * depend on them.
 */
#include "analysis/logs/log_findings.h"

#include <unordered_set>

#include "analysis/logs/known_bots.h"

namespace quarnel::analysis {

store::StoreResult<void> log_findings(store::CrawlReader& reader, store::CrawlWriter& writer) {
  std::vector<store::Finding> findings;
  auto replace = [&]() { return writer.replace_findings({std::string(kLogFindingPrefix)}, findings); };

  auto summary = reader.log_import_summary();
  if (!summary) return core::fail(std::move(summary).error());
  // With no import stored the list is still empty, so the replace just removes what an earlier
  // import left.
  if (!*summary) return replace();

  std::vector<store::BotHit> hits;
  if (auto r = reader.all_bot_hits([&](const store::BotHit& hit) {
        hits.push_back(hit);
        return true;
      });
      !r) {
    return r;
  }

  std::unordered_set<std::string> search_hit_urls;
  for (const store::BotHit& hit : hits) {
    if (hit.family == BotFamily::search) search_hit_urls.insert(hit.url);
    if (hit.s4xx + hit.s5xx > 0) {
      findings.push_back({"logs.bot_error", hit.url, bot_display_name(hit.bot_id)});
    }
    if (hit.robots_blocked) {
      findings.push_back({"logs.hit_despite_robots", hit.url, bot_display_name(hit.bot_id)});
    }
  }

  // Several bots can hit one URL; the set gives each URL one lookup and at most one finding.
  std::unordered_set<std::string> looked_up;
  for (const store::BotHit& hit : hits) {
    if (!looked_up.insert(hit.url).second) continue;
    auto record = reader.page_record(hit.url);
    if (!record) return core::fail(std::move(record).error());
    if (!*record) findings.push_back({"logs.hit_not_in_crawl", hit.url, std::nullopt});
  }

  const auto& s = **summary;
  // Without a search bot hit, every indexable page would be reported. A window of exactly 604800
  // seconds counts.
  if (s.first && s.last && !search_hit_urls.empty() &&
      std::chrono::floor<std::chrono::seconds>(*s.last - *s.first).count() >=
          kNeverHitWindowSeconds) {
    if (auto r = reader.all_page_records([&](const core::PageRecord& page) {
          if (page.is_internal && page.resource_type == core::ResourceType::html &&
              page.indexability == core::Indexability::indexable &&
              !search_hit_urls.contains(page.url)) {
            findings.push_back({"logs.indexable_never_hit", page.url, std::nullopt});
          }
          return true;
        });
        !r) {
      return r;
    }
  }
  return replace();
}

}  // namespace quarnel::analysis
