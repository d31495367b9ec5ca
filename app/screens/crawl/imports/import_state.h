// What the crawl screen keeps for its two import dialogs. The dialogs hold
// nothing of their own: they are drawn from these fields, so closing and
// opening one again (or drawing it anew) never loses a running import.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/import_records.h"
#include "app/screens/screen_handlers.h"
#include "service/imports/import_records.h"

namespace quarnel::app::screens {

// Where a running log import is: written by the import's thread, read by
// the dialog, each holding the mutex only while copying the two values.
struct LogImportProgress {
  std::mutex mutex;
  float fraction = 0;
  std::string file;
};

struct LogImportDialogState {
  std::vector<std::string> paths;
  std::optional<std::string> start_host;
  // The import run in the open dialog.
  std::optional<service::LogImportResult> summary;
  // The import the crawl already holds, loaded when the dialog opens.
  std::optional<service::LogImportResult> current;
  // The dialog's message line, translated.
  std::optional<std::string> error;
  std::string host_input;
  // Kept for the screen's lifetime and reused by every run.
  std::shared_ptr<LogImportProgress> progress = std::make_shared<LogImportProgress>();
  LogImportCancelFlag cancel;
  bool running = false;
  service::LogFormat format = service::LogFormat::automatic;
};

struct DataImportState {
  std::optional<std::string> file;
  std::optional<ImportPreview> preview;
  std::optional<std::uint64_t> url_column;
  std::optional<std::uint64_t> priority_column;
  std::optional<service::ImportReport> report;
  std::optional<std::string> error;
  std::string name_input;
  bool loading = false;
  // Outlives a reopening of the dialog: the import it tracks still runs.
  bool running = false;
};

}  // namespace quarnel::app::screens
