// The AI files export of an open crawl: the OpenAI feed's seller values
// checked, the content selectors taken from the crawl's configuration when
// none are given, the files written, then the folder and the options
// recorded for the next export.
#include "core/text/unicode.h"
#include "export/cards/cards_export.h"
#include "export/data_exports.h"
#include "service/runtime/blocking.h"
#include "service/crawls/crawl_handle.h"
#include "service/exports/export_operations.h"
#include "service/service.h"
#include "service/service_state.h"
#include "store/cards.h"

namespace quarnel::service {

// The export test compares this text word for word, so a change in the wording has to be made
// there as well.
inline constexpr std::string_view kOpenAiFeedNeeds =
    "the OpenAI feed needs the seller name, the target countries and the store country: fill them in the export "
    "dialog";

Awaitable<ServiceResult<std::uint64_t>> Service::export_ai_files(std::string crawl_id, core::CardsExportOptions options,
                                                                 std::filesystem::path folder) const {
  // Lowering the flag first means a cancel made before this call does not stop the export. A
  // cancel that arrives after this line is still seen, because the same flag is handed to
  // run_card_export.
  inner_->card_cancel_flag.store(false, std::memory_order_release);
  if (auto refused = export_folder_refusal(folder)) co_return core::fail(ServiceError::invalid_input(std::move(*refused)));
  // Seller name and store country count as empty when they hold only white space, so "   " is
  // refused. The countries are checked just for an empty list: {""} passes. The check stands
  // before find_crawl, so incomplete options are refused even when the crawl is not open.
  if (options.openai_feed && (core::text::trim_white_space(options.seller_name).empty() ||
                              options.target_countries.empty() ||
                              core::text::trim_white_space(options.store_country).empty())) {
    co_return core::fail(ServiceError::invalid_input(std::string(kOpenAiFeedNeeds)));
  }
  auto crawl = co_await find_crawl(crawl_id);
  if (!crawl) co_return core::fail(std::move(crawl).error());
  // The work runs on the blocking pool, so the lambda owns its crawl, options and folder and holds
  // no reference into the coroutine.
  auto run = [service = *this, crawl = std::move(*crawl), options = std::move(options),
              folder = std::move(folder)]() -> ServiceResult<std::uint64_t> {
    CrawlHandle handle(service, crawl);
    exporting::cards::AiFilesExporter exporter;
    auto summary = exporting::run_card_export(handle, exporter, options, folder, service.inner()->card_cancel_flag);
    if (!summary) return core::fail(ServiceError::from_core(summary.error()));
    return summary->files;
  };
  co_return co_await on_blocking_pool(blocking(), std::move(run));
}

Awaitable<ServiceResult<std::optional<core::CardsExportOptions>>> Service::last_cards_export_options(
    std::string crawl_id) const {
  auto crawl = co_await find_crawl(crawl_id);
  if (!crawl) co_return core::fail(std::move(crawl).error());
  auto read = [crawl = std::move(*crawl)]() -> ServiceResult<std::optional<core::CardsExportOptions>> {
    auto text = store::card_meta(crawl->io->access(), std::string(core::kCardSettingExportOptions));
    if (!text) return core::fail(ServiceError::from_core(text.error()));
    // Nothing recorded yet is a success holding an empty optional; only a failed read is an error.
    if (!*text) return std::optional<core::CardsExportOptions>();
    return core::read_stored_cards_export_options(**text);
  };
  co_return co_await on_blocking_pool(blocking(), std::move(read));
}

}  // namespace quarnel::service
