// Where an export writes: the default folder of the save prompt, the save
// and folder prompts whose answers reach the export jobs, the fixed stems
// and report lists of the export actions, and the export of the crawl
// screen's current view.
#pragma once

#include <QFileDialog>
#include <QPointer>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/exports/export_jobs.h"

namespace quarnel::app {

struct KnownFolders {
  std::function<std::string()> downloads;
  std::function<std::string()> home;
  std::function<std::string()> temp;
};
KnownFolders system_known_folders();
// Downloads, else the home folder, else the temporary folder; looked up anew each time.
std::string default_export_folder(const KnownFolders& folders = system_known_folders());

// Where one window's save and folder prompts start: the folder last chosen
// in them while it still exists, else the default export folder.
class LastFolder {
 public:
  std::string start(const KnownFolders& folders = system_known_folders()) const;
  // A chosen file's folder, or a chosen folder, is where the next prompt starts.
  void chose_file(const std::string& path);
  void chose_folder(const std::string& folder);

 private:
  std::string folder_;
};

// The save prompt with "quarnel-<stem>.<ext>", in the last folder chosen
// (`last`; none: the default folder); the chosen path, completed with the
// format's extension, goes to `continuation` while the root view lives.
// Cancel, failure or no answer do nothing.
QFileDialog* prompt_save_path(QWidget* window, QPointer<QObject> root_view, std::string_view stem, Format format,
                              std::function<void(const std::string&)> continuation, LastFolder* last = nullptr,
                              const KnownFolders& folders = system_known_folders());
// The folder a name typed into the folder prompt stands for: a folder
// itself; the folder a file is in, or would be in by its extension
// ("report.csv"); a new name without an extension, as a folder to be made.
std::string typed_folder(const std::string& typed);
// One folder, no files, starting as the save prompt does; the first chosen
// folder goes to `continuation`, a typed name taken as typed_folder takes it.
QFileDialog* prompt_folder(QWidget* window, QPointer<QObject> root_view,
                           std::function<void(const std::string&)> continuation, LastFolder* last = nullptr,
                           const KnownFolders& folders = system_known_folders());

struct BulkDataSet {
  std::string_view action;
  core::BulkExportId id;
  std::string_view stem;
};
const std::vector<BulkDataSet>& bulk_data_sets();
const BulkDataSet* find_bulk_data_set(std::string_view action);

struct FilterExport {
  std::string_view action;
  std::string_view filter_id;
};
const std::vector<FilterExport>& filter_exports();

// The reports an action writes, in order; empty for an action that has none.
std::vector<core::ReportId> report_list(std::string_view action);

// What the crawl screen shows when its current view is exported.
struct CurrentView {
  bool imported_data = false;
  bool link_opportunities = false;
  // Set while the broken-links view shows.
  std::optional<store::BrokenLinkQuery> broken_links;
  // The URL grid's filter, search and sort.
  UrlQuery grid;
};

struct ViewExportPlan {
  enum class Kind { unavailable, link_opportunities, broken_links, grid };
  Kind kind = Kind::grid;
  std::string stem;
};
// The first of imported data, link opportunities, broken links, the grid that applies.
ViewExportPlan plan_view_export(const CurrentView& view);

// The save path comes from `ask_path` (a prompt, or a path the staging
// gave); the job starts on `jobs`. The imported-data view only shows its hint.
void export_current_view(const CurrentView& view,
                         const std::function<void(std::string_view stem, std::function<void(const std::string&)>)>& ask_path,
                         ExportJobs& jobs, const ToastSink& toast);

}  // namespace quarnel::app
