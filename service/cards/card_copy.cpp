// Copying a user's card decisions and test scenarios from an earlier crawl
// file of the same site: accepted values are checked again against the new
// pages (stale when their quote is gone), scenarios arrive as new drafts.
// The source is opened for the copy and closed again afterwards unless it
// was open before; the source file is never changed.
#include <algorithm>

#include "analysis/cards/card_text.h"
#include "core/url/url.h"
#include "service/runtime/blocking.h"
#include "core/os_random.h"
#include "service/service.h"

namespace quarnel::service {

namespace {

inline constexpr std::string_view kNotSameSite = "the two crawls are not the same site";

// The host of the first start URL; none without one.
std::optional<std::string> crawl_site(const OpenCrawl& crawl) {
  const core::CrawlConfig config = crawl.file->config();
  if (config.start_urls.empty()) return std::nullopt;
  auto url = core::Url::parse(config.start_urls.front());
  if (!url || !url->has_host()) return std::nullopt;
  return std::string(url->hostname());
}

Awaitable<ServiceResult<std::pair<std::shared_ptr<OpenCrawl>, std::shared_ptr<OpenCrawl>>>> same_site_pair(
    const Service& service, std::string source_id, std::string target_id) {
  auto source = co_await service.find_crawl(source_id);
  if (!source) co_return core::fail(std::move(source).error());
  auto target = co_await service.find_crawl(target_id);
  if (!target) co_return core::fail(std::move(target).error());
  if (crawl_site(**source) != crawl_site(**target)) {
    co_return core::fail(ServiceError::invalid_input(std::string(kNotSameSite)));
  }
  // A running crawl is still writing the pages the values are checked against.
  if ((*target)->busy()) co_return core::fail(ServiceError::conflict(crawl_running_message(target_id)));
  co_return std::make_pair(std::move(*source), std::move(*target));
}

// Steps 3 to 5 of the copy; its handles on both crawls end with it, so the
// source can be closed afterwards.
Awaitable<ServiceResult<CopySummary>> copy_steps(Service service, std::string source_id, std::string target_id,
                                                 core::CardTime now) {
  CopySummary summary;
  auto pair = co_await same_site_pair(service, source_id, target_id);
  if (!pair) co_return core::fail(std::move(pair).error());
  auto properties = [source = std::move(pair->first), target = std::move(pair->second),
                     now]() -> ServiceResult<std::uint64_t> {
    std::vector<core::CardProperty> accepted;
    auto read = source->io->all_card_properties([&](const core::CardProperty& p) {
      if (p.status == core::PropertyStatus::accepted) accepted.push_back(p);
      return true;
    });
    if (!read) return core::fail(ServiceError::from_core(read.error()));
    std::vector<core::CardProperty> write;
    for (core::CardProperty& p : accepted) {
      auto page = target->io->page_record(p.url);
      if (!page) return core::fail(ServiceError::from_core(page.error()));
      if (!*page || !(*page)->data) continue;
      p.status = analysis::cards::quote_in_text((*page)->data->text, p.evidence) ? core::PropertyStatus::accepted
                                                                                 : core::PropertyStatus::stale;
      p.updated_at = now;
      write.push_back(std::move(p));
    }
    if (!write.empty()) {
      if (auto w = target->io->upsert_card_properties(write); !w) return core::fail(ServiceError::from_core(w.error()));
    }
    return static_cast<std::uint64_t>(write.size());
  };
  auto copied = co_await on_blocking_pool(service.blocking(), std::move(properties));
  if (!copied) co_return core::fail(std::move(copied).error());
  summary.properties = *copied;

  auto again = co_await same_site_pair(service, source_id, target_id);
  if (!again) co_return core::fail(std::move(again).error());
  auto scenarios = [source = std::move(again->first), target = std::move(again->second),
                    now]() -> ServiceResult<std::uint64_t> {
    auto rows = source->io->scenarios();
    if (!rows) return core::fail(ServiceError::from_core(rows.error()));
    for (CardScenario s : *rows) {
      s.id = core::random_uuid();
      s.draft = true;
      s.updated_at = now;
      if (auto w = target->io->save_scenario(s); !w) return core::fail(ServiceError::from_core(w.error()));
    }
    return static_cast<std::uint64_t>(rows->size());
  };
  auto saved = co_await on_blocking_pool(service.blocking(), std::move(scenarios));
  if (!saved) co_return core::fail(std::move(saved).error());
  summary.scenarios = *saved;
  co_return summary;
}

}  // namespace

Awaitable<ServiceResult<CopySummary>> Service::copy_cards_from_crawl(std::string crawl_id,
                                                                     std::string source_path) const {
  const std::vector<std::string> open_before = open_crawl_ids();
  std::filesystem::path path(source_path);
  auto opened = co_await open_crawl(std::move(path));
  if (!opened) co_return core::fail(std::move(opened).error());
  std::string source_id = *opened;
  const bool was_open = std::find(open_before.begin(), open_before.end(), source_id) != open_before.end();
  const core::CardTime now = std::chrono::time_point_cast<std::chrono::milliseconds>(clock().now());
  std::string source = source_id;
  auto result = co_await copy_steps(*this, std::move(source), std::move(crawl_id), now);
  // Closing a source this copy opened never makes the copy fail.
  if (!was_open) (void)co_await close_crawl(std::move(source_id));
  co_return result;
}

}  // namespace quarnel::service
