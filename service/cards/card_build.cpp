// The card build: every stored page record walked once, each card page's
// card built from the record and the properties stored for its URL, the
// rows replaced as a whole. Properties, bot hits and priorities are read into
// tables first, so the walk asks the crawl file nothing per page. Records
// come with their stored HTML in one pass in stored order, and are decoded
// and built on a few worker threads in batches while the next batch is read,
// their outcomes added in page order. A cancellation seen during the walk
// writes nothing.
#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>
#include <unordered_map>

#include "analysis/cards/page_card.h"
#include "service/runtime/blocking.h"
#include "service/cards/card_page_step.h"
#include "service/service.h"
#include "service/service_state.h"
#include "store/cards.h"
#include "store/page_blob.h"

namespace quarnel::service {

namespace {

inline constexpr std::string_view kBuildCancelled = "card build cancelled";
inline constexpr std::size_t kBatch = 256;

std::size_t worker_count() {
  return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
}

struct EncodedPage {
  store::StoredPage record;
  std::optional<store::EncodedHtml> html;
};

using PageOutcome = store::StoreResult<CardPageOutcome>;

// One batch of pages decoded and built on helper threads while the reader
// fetches the next one from the crawl file.
class BatchInFlight {
 public:
  using Work = std::function<PageOutcome(const EncodedPage&)>;
  BatchInFlight(std::size_t threads, Work work) : threads_(threads), work_(std::move(work)) {}
  ~BatchInFlight() { helpers_.clear(); }

  bool running() const { return !helpers_.empty(); }
  void start(std::vector<EncodedPage> items) {
    items_ = std::move(items);
    out_.clear();
    out_.resize(items_.size());
    next_.store(0);
    for (std::size_t t = 0; t < std::min(threads_, items_.size()); ++t) {
      helpers_.emplace_back([this] {
        for (std::size_t i; (i = next_.fetch_add(1)) < items_.size();) out_[i] = work_(items_[i]);
      });
    }
  }
  // Waits for the batch; its outcomes in page order.
  std::vector<std::optional<PageOutcome>>& finish() {
    helpers_.clear();
    return out_;
  }

 private:
  std::size_t threads_;
  Work work_;
  std::vector<EncodedPage> items_;
  std::vector<std::optional<PageOutcome>> out_;
  std::atomic<std::size_t> next_{0};
  std::vector<std::jthread> helpers_;
};

// The walk over every stored record with its HTML: decoded and built in
// batches, added in page order; a set cancel flag stops it at the next
// record, with `walk.cancelled` set.
store::StoreResult<void> walk_pages(store::CrawlFileIo& file, std::size_t threads, CardBuildWalk& walk,
                                    const store::PageCardBuilder& builder) {
  // The workers read the walk's tables only; outcomes are added here.
  BatchInFlight in_flight(threads, [&walk, &builder](const EncodedPage& encoded) -> PageOutcome {
    auto page = store::decode_or_skip(encoded.record);
    if (!page) return CardPageOutcome{};  // damaged: reported, and no card
    bool stored_html = false;
    // The HTML is decoded only for a card page that needs to know.
    if (encoded.html && analysis::cards::is_card_page(*page)) {
      // Damaged: reported, and the card goes on as one without stored HTML.
      if (auto html = store::decode_html_or_skip(encoded.record, *encoded.html)) {
        stored_html = analysis::cards::html_available(html->rendered, html->body);
      }
    }
    return card_page_outcome(walk, *page, builder, stored_html);
  });
  store::StoreResult<void> failed;
  auto add_finished = [&] {
    if (!in_flight.running()) return;
    for (std::optional<PageOutcome>& result : in_flight.finish()) {
      if (!*result) {
        failed = core::fail(std::move(*result).error());
        return;
      }
      add_card_page_outcome(walk, std::move(**result));
    }
  };
  std::vector<EncodedPage> batch;
  auto hand_over = [&] {
    add_finished();
    if (!failed) return false;
    in_flight.start(std::move(batch));
    batch.clear();
    return true;
  };
  auto read = file.all_page_blobs_with_html([&](store::StoredPage blob, std::optional<store::EncodedHtml> html) {
    if (walk.cancel && walk.cancel->load(std::memory_order_acquire)) {
      walk.cancelled = true;
      return false;
    }
    batch.push_back({std::move(blob), std::move(html)});
    return batch.size() < kBatch || hand_over();
  });
  if (read && !walk.cancelled && !batch.empty()) hand_over();
  add_finished();
  if (!read) return read;
  return failed;
}

// The imported number of the priority column for each URL; empty without a
// priority setting or when its column is gone.
store::StoreResult<std::unordered_map<std::string, double>> priority_values(store::CrawlReader& reader) {
  std::unordered_map<std::string, double> values;
  auto setting = reader.import_priority();
  if (!setting) return core::fail(std::move(setting).error());
  if (!*setting) return values;
  auto columns = reader.import_columns((*setting)->source);
  if (!columns) return core::fail(std::move(columns).error());
  std::optional<std::size_t> position;
  for (std::size_t i = 0; i < columns->size() && !position; ++i) {
    if ((*columns)[i].name == (*setting)->column) position = i;
  }
  if (!position) return values;
  auto read = reader.all_import_values([&](const store::ImportValue& v) {
    if (v.source == (*setting)->source && v.position == *position && v.number) values[v.url] = *v.number;
    return true;
  });
  if (!read) return core::fail(std::move(read).error());
  return values;
}

}  // namespace

void Service::cancel_card_build() const { inner_->card_cancel_flag.store(true, std::memory_order_release); }

Awaitable<ServiceResult<CardBuildSummary>> Service::build_cards(std::string crawl_id) const {
  inner_->card_cancel_flag.store(false, std::memory_order_release);
  auto crawl = co_await find_crawl(crawl_id);
  if (!crawl) co_return core::fail(std::move(crawl).error());
  const core::CardTime now = std::chrono::time_point_cast<std::chrono::milliseconds>(clock().now());
  auto build = [crawl = std::move(*crawl), inner = inner_, now]() -> ServiceResult<CardBuildSummary> {
    store::CrawlFileIo& io = *crawl->io;
    CardBuildWalk walk;
    walk.cancel = &inner->card_cancel_flag;
    auto properties = io.all_card_properties([&](const core::CardProperty& p) {
      walk.stored_properties[p.url].push_back(p);
      return true;
    });
    if (!properties) return core::fail(ServiceError::from_core(properties.error()));
    auto hits = io.all_bot_hits([&](const store::BotHit& h) {
      walk.bot_hits[h.url] += h.hits;
      return true;
    });
    if (!hits) return core::fail(ServiceError::from_core(hits.error()));
    const std::size_t threads = worker_count();
    auto priorities = priority_values(io);
    if (!priorities) return core::fail(ServiceError::from_core(priorities.error()));
    walk.priority_values = std::move(*priorities);

    const analysis::cards::PageCards cards(now);
    if (auto walked = walk_pages(io, threads, walk, cards); !walked) {
      return core::fail(ServiceError::from_core(walked.error()));
    }
    if (walk.cancelled) return core::fail(ServiceError::conflict(std::string(kBuildCancelled)));

    if (!walk.stale_agent_values.empty()) {
      if (auto w = io.upsert_card_properties(walk.stale_agent_values); !w) {
        return core::fail(ServiceError::from_core(w.error()));
      }
    }
    if (auto w = io.replace_cards(walk.card_rows); !w) return core::fail(ServiceError::from_core(w.error()));
    if (auto w = store::set_card_meta(io.access(), "without_html", std::to_string(walk.pages_without_html)); !w) {
      return core::fail(ServiceError::from_core(w.error()));
    }
    return CardBuildSummary{walk.card_rows.size(), walk.pages_without_html};
  };
  co_return co_await on_blocking_pool(blocking(), std::move(build));
}

}  // namespace quarnel::service
