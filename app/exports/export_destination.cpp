/*
 * Asks the user where an export goes and passes the answer on to the export jobs. Both prompts
 * open without blocking, start in the remembered folder or a default one, and hand the chosen path
 * to a continuation through await_save_path or await_folder. Fixed tables map action names to data
 * sets, filters and reports. For the current view, plan_view_export first picks the kind and stem,
 * then export_current_view asks for a path and starts the matching job.
 */
#include "app/exports/export_destination.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "app/ui/ui_text.h"

namespace quarnel::app {

namespace {

// An empty result means there is no such folder, also when the path names a file.
// default_export_folder and LastFolder::start rely on this to move on to their next choice.
std::string existing_folder(const QString& path) {
  if (path.isEmpty() || !QFileInfo(path).isDir()) return {};
  return path.toStdString();
}

// Parts of a path that are not valid text become U+FFFD.
std::string path_text(const QString& path) { return path.toStdString(); }

// The folder prompt that takes a name typed into it as people mean it: a
// file's name stands for the folder it is in, a new name without an
// extension for a folder to be made; the toolkit's own dialog would refuse
// both as a folder it cannot find.
class FolderPrompt final : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;
  // Receives the answer on both routes: from accept() for a typed name, and from the filesSelected
  // connection for an existing folder. It must be set before the prompt opens, as that connection
  // calls it unchecked.
  std::function<void(const QStringList&)> chosen;

  // An empty or existing choice takes the toolkit's usual route, which emits filesSelected. Any
  // other name is reported here and closed through QDialog::accept, which skips the toolkit's
  // check that the folder exists and emits no filesSelected, so `chosen` runs once.
  void accept() override {
    const QString typed = selectedFiles().value(0);
    if (typed.isEmpty() || QFileInfo(typed).isDir()) {
      QFileDialog::accept();
      return;
    }
    if (chosen) chosen({QString::fromStdString(typed_folder(path_text(typed)))});
    QDialog::accept();
  }
};

}  // namespace

// "/home/u/report.csv" gives "/home/u" whether or not the file exists, and a new "/home/u/out"
// stays as it is. The folder check comes first because an existing folder such as "out.d" has a
// suffix too and would otherwise be taken for a file.
std::string typed_folder(const std::string& typed) {
  const QFileInfo info(QString::fromStdString(typed));
  if (info.isDir()) return typed;
  if (info.exists() || !info.suffix().isEmpty()) return path_text(info.absolutePath());
  return typed;
}

// Functions, not values, so a folder removed or created while the program runs is noticed at the
// next lookup. The temporary folder is not checked for existence, since nothing comes after it.
KnownFolders system_known_folders() {
  return {[] { return existing_folder(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)); },
          [] { return existing_folder(QDir::homePath()); },
          [] { return QDir::tempPath().toStdString(); }};
}

// A missing function and an empty answer both lead to the next folder in line.
std::string default_export_folder(const KnownFolders& folders) {
  if (folders.downloads) {
    if (std::string d = folders.downloads(); !d.empty()) return d;
  }
  if (folders.home) {
    if (std::string h = folders.home(); !h.empty()) return h;
  }
  return folders.temp ? folders.temp() : QDir::tempPath().toStdString();
}

// A folder that is gone is passed over but not forgotten: it is used again if it returns.
std::string LastFolder::start(const KnownFolders& folders) const {
  if (!existing_folder(QString::fromStdString(folder_)).empty()) return folder_;
  return default_export_folder(folders);
}

void LastFolder::chose_file(const std::string& path) {
  chose_folder(QFileInfo(QString::fromStdString(path)).absolutePath().toStdString());
}

// An empty path keeps the folder remembered before.
void LastFolder::chose_folder(const std::string& folder) {
  if (!folder.empty()) folder_ = folder;
}

// Returns while the prompt is still open; the pointer is good only until the prompt closes and
// deletes itself. `last` is kept as a plain pointer and must outlive the prompt, while `folders`
// is read only during this call.
QFileDialog* prompt_save_path(QWidget* window, QPointer<QObject> root_view, std::string_view stem, Format format,
                              std::function<void(const std::string&)> continuation, LastFolder* last,
                              const KnownFolders& folders) {
  auto* dialog = new QFileDialog(window);
  dialog->setObjectName(QStringLiteral("save-prompt"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setDirectory(QString::fromStdString(last ? last->start(folders) : default_export_folder(folders)));
  dialog->selectFile(QString::fromStdString(suggested_export_name(stem, format)));
  QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                   [root_view, format, last, continuation = std::move(continuation)](const QString& file) {
                     // Recorded only on a choice, so a cancelled prompt leaves the remembered
                     // folder alone.
                     if (last) last->chose_file(path_text(file));
                     await_save_path({DialogAnswer::Kind::chosen, {path_text(file)}}, root_view, format, continuation);
                   });
  dialog->open();
  return dialog;
}

QFileDialog* prompt_folder(QWidget* window, QPointer<QObject> root_view,
                           std::function<void(const std::string&)> continuation, LastFolder* last,
                           const KnownFolders& folders) {
  auto* dialog = new FolderPrompt(window);
  dialog->setObjectName(QStringLiteral("folder-prompt"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(ui::tr_key("app.dialog.choose_folder"));
  dialog->setLabelText(QFileDialog::Accept, ui::tr_key("app.dialog.choose_folder"));
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOption(QFileDialog::ShowDirsOnly, true);
  dialog->setDirectory(QString::fromStdString(last ? last->start(folders) : default_export_folder(folders)));
  // Set before open() so that either route finds it. The first folder is remembered before the
  // answer is passed on.
  dialog->chosen = [root_view, last, continuation = std::move(continuation)](const QStringList& chosen) {
    DialogAnswer answer{DialogAnswer::Kind::chosen, {}};
    for (const QString& c : chosen) answer.paths.push_back(path_text(c));
    if (last && !answer.paths.empty()) last->chose_folder(answer.paths.front());
    await_folder(answer, root_view, continuation);
  };
  QObject::connect(dialog, &QFileDialog::filesSelected, dialog,
                   [dialog](const QStringList& chosen) { dialog->chosen(chosen); });
  dialog->open();
  return dialog;
}

// Built once and never changed, so the pointers find_bulk_data_set returns into it stay valid.
const std::vector<BulkDataSet>& bulk_data_sets() {
  using B = core::BulkExportId;
  static const std::vector<BulkDataSet> kSets = {
      {"BulkAllInlinks", B::link_graph, "link-graph"},
      // The outlinks share the inlinks' stem.
      {"BulkAllOutlinks", B::all_outlinks, "link-graph"},
      {"BulkAnchorText", B::anchor_inventory, "anchor-inventory"},
      {"BulkExternalLinks", B::outbound_external, "outbound-external"},
      {"BulkLinkOpportunities", B::link_opportunities, "link-opportunities"},
      {"BulkRedirectChains", B::redirect_hops, "redirect-hops"},
      {"BulkResponseHeaders", B::response_headers, "response-headers"},
      {"BulkCookies", B::cookies, "cookies"},
      {"BulkIssues", B::findings, "findings"},
  };
  return kSets;
}

// The name must match exactly, case included; an unknown action gives null.
const BulkDataSet* find_bulk_data_set(std::string_view action) {
  for (const BulkDataSet& set : bulk_data_sets()) {
    if (set.action == action) return &set;
  }
  return nullptr;
}

const std::vector<FilterExport>& filter_exports() {
  static const std::vector<FilterExport> kFilters = {
      {"BulkInternal", "internal.all"},
      {"BulkClientErr", "response_codes.client_error_4xx"},
      {"BulkTitlesMissing", "page_titles.missing"},
      {"BulkTitlesDup", "page_titles.duplicate"},
      {"BulkImagesAlt", "images.missing_alt_text"},
      {"BulkOrphans", "sitemaps.orphan_urls"},
  };
  return kFilters;
}

std::vector<core::ReportId> report_list(std::string_view action) {
  using R = core::ReportId;
  if (action == "ReportCrawlOverview") return {R::crawl_summary};
  if (action == "ReportRedirects") return {R::redirect_map};
  if (action == "ReportRedirectChains") return {R::redirect_hops, R::redirect_canonical_paths};
  if (action == "ReportCanonicalChains") return {R::canonical_hops, R::canonicals_to_non_indexable};
  if (action == "ReportHreflang") {
    std::vector<R> out;
    // Walks the enum by number, both ends included. The hreflang reports must therefore stay next
    // to each other in core::ReportId, and one added between these two ends is exported without a
    // change here.
    for (auto id = static_cast<int>(R::hreflang_every_tag); id <= static_cast<int>(R::hreflang_no_x_default); ++id) {
      out.push_back(static_cast<R>(id));
    }
    return out;
  }
  if (action == "ReportInsecure") return {R::mixed_content};
  if (action == "ReportSerp") return {R::snippet_lengths};
  if (action == "ReportOrphans") return {R::orphan_pages};
  if (action == "ReportStructuredData") return {R::structured_data};
  if (action == "ReportHeaders") return {R::response_header_inventory, R::cookie_inventory};
  return {};
}

// The order decides when several apply: imported data wins even while a broken-links query is set.
// A grid filtered by "page_titles.missing" gets the stem "page_titles-missing".
ViewExportPlan plan_view_export(const CurrentView& view) {
  using K = ViewExportPlan::Kind;
  if (view.imported_data) return {K::unavailable, ""};
  if (view.link_opportunities) return {K::link_opportunities, "link-opportunities"};
  if (view.broken_links) return {K::broken_links, "broken-links"};
  return {K::grid, filter_export_stem(view.grid.filter)};
}

// `ask_path` may answer much later, after `view` is gone, so the continuations copy the queries
// they need. `jobs` is held by reference and must still exist when the path arrives.
void export_current_view(const CurrentView& view,
                         const std::function<void(std::string_view, std::function<void(const std::string&)>)>& ask_path,
                         ExportJobs& jobs, const ToastSink& toast) {
  const ViewExportPlan plan = plan_view_export(view);
  using K = ViewExportPlan::Kind;
  switch (plan.kind) {
    case K::unavailable:
      if (toast) toast(ui::ToastKind::Warning, ui::tr_key("crawl.imported.export_unavailable"));
      return;
    case K::link_opportunities:
      ask_path(plan.stem, [&jobs](const std::string& path) {
        jobs.start_bulk_export_job(core::BulkExport{core::BulkExportId::link_opportunities, ""}, path);
      });
      return;
    // The plan has this kind only when the query is set, so reading the optional below is valid.
    case K::broken_links:
      // The query is taken now: a view change while the prompt is open changes nothing.
      ask_path(plan.stem, [&jobs, query = *view.broken_links](const std::string& path) {
        jobs.start_broken_links_export_job(query, path);
      });
      return;
    case K::grid:
      ask_path(plan.stem, [&jobs, query = view.grid](const std::string& path) { jobs.start_tab_export_job(query, path); });
      return;
  }
}

}  // namespace quarnel::app
