// The AI files of one crawl, written into a folder: a Markdown copy per
// eligible page (pages/), llms.txt, the two product feeds (feeds/), a
// JSON-LD document per incomplete product (jsonld/), verification.csv,
// content-suggestions.csv and HOW-TO-PUBLISH.md. Cards are rebuilt from the
// stored pages and properties, never read from the card table, so the files
// show the decisions made so far. A cancellation seen while the pages are
// read writes nothing; every file goes in whole under a temporary name and
// is then renamed, and nothing is written outside the folder.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "core/core_error.h"
#include "core/export_options/cards_export_options.h"
#include "core/fs/confined_folder.h"
#include "core/result.h"
#include "export/cards/card_source.h"
#include "export/data_exports.h"
#include "store/crawl_reader.h"

namespace quarnel::exporting::cards {

// Today's date, "%Y-%m-%d" in UTC; asked once per Markdown copy.
using ExportDate = std::function<std::string()>;
std::string utc_today();

// The error the export returns once it saw the cancel flag.
inline constexpr std::string_view kExportCancelled = kCardsCancelled;

core::Result<CardsExportSummary, core::CoreError> export_cards(store::CrawlReader& reader,
                                                               const core::CardsExportOptions& options,
                                                               const std::filesystem::path& folder,
                                                               const std::atomic<bool>& cancel,
                                                               const ExportDate& today = utc_today);

// Writes `bytes` to `relative` beneath the folder, creating the folders
// between: first under a temporary name of its own beside it, then renamed
// over a file of that name (keeping its permissions). A link that stays
// inside the folder is followed (to nothing: the file is made where it
// points) and stays a link; one leading out is replaced, never followed. A FIFO or a device is written in
// place; a folder or a socket is refused.
core::Result<void, core::CoreError> write_export_file(const core::fs::ConfinedFolder& folder,
                                                      const std::string& relative, std::string_view bytes);

std::string how_to_publish_text(bool openai_feed, bool merchant_feed);

// The export behind the service's card export job.
class AiFilesExporter final : public CardExporter {
 public:
  core::Result<CardsExportSummary, core::CoreError> export_cards(store::CrawlReader& reader,
                                                                 const core::CardsExportOptions& options,
                                                                 const std::filesystem::path& folder,
                                                                 const std::atomic<bool>& stop) override;
};

}  // namespace quarnel::exporting::cards
