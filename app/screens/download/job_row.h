// One download job's row: its address and state, the progress bar and
// figures, what it is doing, its error, the files it gave up on and those
// whose links it read in part, and the
// buttons its state allows. Built once for a job id and told the job's new
// record at every refresh, so a running job's progress moves without
// taking a held button or tooltip away.
#pragma once

#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "app/backend/mirror_records.h"
#include "app/ui/ui_palette.h"

class QColor;
class QLabel;
class QProgressBar;
class QPushButton;

namespace quarnel::app::screens {

struct JobRowActions {
  std::function<void(const std::string& id)> cancel;
  std::function<void(const std::string& id)> resume;
  std::function<void(const std::string& id)> remove;
  std::function<void(const std::string& folder)> reveal;
  std::function<void(const std::string& address)> open_address;
};

class JobRowView : public QWidget {
 public:
  // The first few files a job gave up on are listed; the rest open in a dialog.
  static constexpr std::size_t kShownFailedFiles = 5;

  JobRowView(std::string id, JobRowActions actions, const ui::UiPalette& palette, QWidget* parent = nullptr);
  void update_job(std::size_t position, const MirrorJobRow& job, const ui::UiPalette& palette);

 private:
  std::string id_;
  JobRowActions actions_;
  std::string folder_;
  std::string address_;
  // A list of files on the card: a count, the first few with their
  // reasons, and a button that opens them all.
  struct FileList {
    FileList(const char* key, const char* id) : title_key(key), dialog_id(id) {}
    const char* title_key;
    const char* dialog_id;
    std::vector<MirrorFailedFile> files;
    QWidget* box = nullptr;
    QLabel* count = nullptr;
    std::array<QLabel*, kShownFailedFiles> lines{};
    QPushButton* more = nullptr;
  };
  void build_file_list(FileList& list, const ui::UiPalette& palette);
  void update_file_list(FileList& list, const std::vector<MirrorFailedFile>& files, const QColor& colour,
                        const ui::UiPalette& palette);

  QLabel* target_;
  QWidget* state_;
  QProgressBar* bar_;
  QLabel* files_;
  QLabel* bytes_;
  QLabel* percent_;
  QLabel* activity_;
  QLabel* error_;
  FileList failed_{"download.job.failed_files", "failed-files"};
  // The files whose links were read in part (a sitemap or page past the
  // link read limit): what they link to beyond the cut was not queued.
  FileList links_cut_{"download.job.links_cut", "links-cut"};
  QPushButton* cancel_;
  QPushButton* resume_;
  QPushButton* open_;
  QPushButton* browser_;
  QPushButton* remove_;
};

}  // namespace quarnel::app::screens
