// DownloadScreen: the website-download screen. The left column edits one
// MirrorOptions through a form of 60 options (32 typed inputs, the switches
// and choices kept in `options`), offers four presets and says in plain
// sentences what a start would do; the right column lists the download
// jobs with live progress.
//
// The form's rows are built once (a section's when it is first opened) and
// every change of a switch, choice, unit, preset or typed text sets them in
// place, so the control in the user's hand keeps its focus; only another
// language or theme builds the form again. The jobs column keeps a row per
// job and moves its progress in place.
#pragma once

#include <QDialog>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/backend.h"
#include "app/i18n/translate.h"
#include "app/screens/number_text.h"
#include "app/screens/download/download_form.h"
#include "app/screens/download/download_presets.h"
#include "app/screens/download/job_row.h"
#include "app/screens/screen_frame.h"
#include "app/ui/retained_rows.h"
#include "app/ui/section_card.h"
#include "app/ui/shared_rows.h"
#include "app/ui/toast.h"
#include "app/ui/ui_palette.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace quarnel::app::ui {
class ToggleSwitch;
}

namespace quarnel::app::screens {

class EmptyPanel;

struct DownloadPlatform {
  // Answers later with the chosen path, or none.
  std::function<void(bool folder, const std::string& prompt, QWidget* over,
                     std::function<void(std::optional<std::string>)>)>
      pick_path;
  std::function<void(const std::string& folder)> reveal;
  std::function<void(const std::string& address)> open_address;
};
DownloadPlatform system_download_platform();

class DownloadScreen : public QWidget {
  Q_OBJECT
 public:
  explicit DownloadScreen(BackendHandle backend, QWidget* parent = nullptr);
  ~DownloadScreen() override;

  void set_notice_sink(std::function<void(ui::ToastKind, const std::string&)> sink) { notice_ = std::move(sink); }
  void set_platform(DownloadPlatform platform) { platform_ = std::move(platform); }

  void load_options(const mirror::MirrorOptions& options);
  DownloadForm form() const;
  void apply_preset(DownloadPreset preset);
  void start();
  void refresh_jobs();
  void cancel_job(const std::string& id);
  // A cut-short job runs on from what it saved (a background task: the start
  // may launch a browser); an error is a notice.
  void resume_job(const std::string& id);
  void remove_job(const std::string& id);
  void confirm_delete_all();
  void run_shot_command(std::string_view command);
  void toggle_group(std::size_t group);
  void render();

  const std::vector<MirrorJobRow>& jobs() const { return jobs_; }
  const mirror::MirrorOptions& options() const { return options_; }
  bool group_open(std::size_t group) const { return group_open_.at(group); }
  // How often the jobs column was drawn; a reload that changes nothing keeps it.
  std::uint64_t jobs_renders() const { return jobs_renders_; }

 protected:
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // The handles of one option's row that an update sets.
  struct OptionRowView {
    const DownloadOption* option = nullptr;
    QWidget* row = nullptr;
    ui::ToggleSwitch* toggle = nullptr;  // a switch option
    QPushButton* choice = nullptr;       // a unit or the file-name style
    QLabel* hint = nullptr;              // the file-name style's hint
  };
  struct GroupView {
    ui::SectionCard* card = nullptr;
    bool built = false;
    std::vector<OptionRowView> options;
    ui::ToggleSwitch* no_depth_limit = nullptr;
    std::vector<std::pair<DownloadWarning, QWidget*>> warnings;
    QWidget* chromium_ready = nullptr;
    QWidget* chromium_missing = nullptr;
  };

  void build_frame();
  void build_jobs_column(QWidget* jobs_column);
  void build_form();
  void build_group_rows(std::size_t group, const ui::UiPalette& palette);
  void stash_inputs();
  void refresh_placeholders();
  // The number inputs in the current language's marks, typed text included.
  void retype_numbers();
  void refresh_derived();
  void render_form();
  void render_jobs();
  void update_presets(const ui::UiPalette& palette, std::uint8_t matched);
  void update_glance(const ui::UiPalette& palette, const ReadDownloadForm& read,
                     const std::vector<DownloadWarning>& warnings);
  void update_option_row(const OptionRowView& row);
  OptionRowView option_row(const DownloadOption& option, const ui::UiPalette& palette);
  QWidget* input_widget(DownloadInput input) const { return inputs_[static_cast<std::size_t>(input)]; }
  std::string input_text(DownloadInput input) const;
  void set_input_text(DownloadInput input, const std::string& text);
  void browse_for_path(DownloadInput target, bool folder);
  void push_notice(ui::ToastKind kind, const std::string& text);

  BackendHandle backend_;
  std::function<void(ui::ToastKind, const std::string&)> notice_;
  DownloadPlatform platform_;

  mirror::MirrorOptions options_;
  std::vector<MirrorJobRow> jobs_;
  std::unique_ptr<QWidget> input_holder_;
  std::array<QWidget*, kDownloadInputCount> inputs_{};
  std::size_t limit_rate_unit_ = 0;
  std::size_t quota_unit_ = 1;
  std::size_t max_file_size_unit_ = 1;
  bool no_depth_limit_ = false;
  std::string locale_shown_ = current_locale();
  std::array<bool, kDownloadGroupCount> group_open_{true, false, false, false, false, false, false};
  std::uint64_t jobs_renders_ = 0;
  bool loading_ = false;
  bool derived_pending_ = false;
  // The form is built again only for another language or theme.
  bool form_stale_ = true;
  PaletteWatch form_palette_;

  // The frame, built once.
  HeaderBar* form_header_ = nullptr;
  QScrollArea* form_scroll_ = nullptr;
  QWidget* form_content_ = nullptr;
  std::array<OptionRowView, 2> start_rows_{};
  QLabel* presets_title_ = nullptr;
  QWidget* custom_badge_ = nullptr;
  QLabel* presets_hint_ = nullptr;
  std::array<ui::PresetCard*, 4> preset_cards_{};
  std::array<GroupView, kDownloadGroupCount> groups_{};
  QLabel* glance_text_ = nullptr;
  QScrollArea* glance_box_ = nullptr;
  std::vector<std::pair<DownloadWarning, QWidget*>> glance_warnings_;
  QWidget* glance_panel_ = nullptr;
  QWidget* glance_slot_ = nullptr;
  HeaderBar* jobs_header_ = nullptr;
  QPushButton* delete_all_ = nullptr;
  QScrollArea* jobs_scroll_ = nullptr;
  QWidget* jobs_content_ = nullptr;
  EmptyPanel* jobs_empty_ = nullptr;
  std::unique_ptr<ui::RetainedRows<JobRowView>> job_rows_;
  PaletteWatch jobs_palette_;
  bool render_pending_ = false;
};

// Every file a job gave up on, each with its error, in a dialog of its own
// (the job's card shows the first few); opened at once, deleted on close.
QDialog* open_failed_files_dialog(const std::vector<MirrorFailedFile>& files, const ui::UiPalette& palette,
                                  QWidget* parent);
// The same for any list of files with reasons: titled by `title_key` (with
// the count as %{n}), its parts named "{id}-dialog", "{id}-list", ...
QDialog* open_file_list_dialog(const char* title_key, const char* id, const std::vector<MirrorFailedFile>& files,
                               const ui::UiPalette& palette, QWidget* parent);

}  // namespace quarnel::app::screens
