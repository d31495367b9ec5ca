// DownloadScreen: the website-download screen. The left column edits one
// MirrorOptions through a form of 60 options (32 typed inputs, the switches
// and choices kept in `options`), offers four presets and says in plain
// sentences what a start would do; the right column lists the download
// jobs with live progress.
//
// A change of a switch, choice, unit, preset or section rebuilds the form;
// typing only refreshes what the typed text decides (the selected preset,
// the section badges, the warnings and the summary), so the input keeps
// its focus. The jobs column is rebuilt only when the job list changes.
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
#include "app/screens/download/download_form.h"
#include "app/screens/download/download_presets.h"
#include "app/ui/toast.h"
#include "app/ui/ui_palette.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace quarnel::app::screens {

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
  void build_frame();
  void stash_inputs();
  void refresh_placeholders();
  void refresh_derived();
  void render_form();
  void render_jobs();
  QWidget* render_presets(const ui::UiPalette& palette, std::uint8_t matched);
  QWidget* render_glance(const ui::UiPalette& palette, const mirror::MirrorOptions& options,
                         const std::vector<DownloadWarning>& warnings);
  std::vector<QWidget*> option_group_rows(std::size_t group, const std::vector<DownloadWarning>& warnings,
                                          const ui::UiPalette& palette);
  QWidget* option_row(const DownloadOption& option, const ui::UiPalette& palette);
  QWidget* job_row(std::size_t position, const MirrorJobRow& job, const ui::UiPalette& palette);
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
  std::array<bool, kDownloadGroupCount> group_open_{true, false, false, false, false, false, false};
  std::uint64_t jobs_renders_ = 0;
  bool loading_ = false;
  bool derived_pending_ = false;

  // The frame and the parts that typing refreshes.
  QScrollArea* form_scroll_ = nullptr;
  QWidget* presets_slot_ = nullptr;
  QWidget* glance_slot_ = nullptr;
  std::array<QLabel*, kDownloadGroupCount> badges_{};
  std::vector<std::pair<DownloadWarning, QWidget*>> callouts_;
  QWidget* jobs_header_slot_ = nullptr;
  QScrollArea* jobs_scroll_ = nullptr;
  bool render_pending_ = false;
};

// Every file a job gave up on, each with its error, in a dialog of its own
// (the job's card shows the first few); opened at once, deleted on close.
QDialog* open_failed_files_dialog(const std::vector<MirrorFailedFile>& files, const ui::UiPalette& palette,
                                  QWidget* parent);

}  // namespace quarnel::app::screens
