// SchedulerScreen: the schedules the scheduler runs, one row each, with
// where they run (in the open program or in the background service), and
// the new-schedule form. Every row action ends with a reload from the
// backend, so the list never shows more than the backend stored.
//
// The widgets are built once: a row per schedule id, kept while the id is
// listed and told the row's new state, so a refresh that arrives while the
// user holds a row's switch, button or tooltip leaves them in place.
#pragma once

#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/window/actions.h"
#include "app/backend/backend.h"
#include "app/screens/scheduler/new_schedule_request.h"
#include "app/ui/retained_rows.h"
#include "app/ui/toast.h"
#include "app/ui/ui_palette.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace quarnel::app::ui {
class ToggleSwitch;
}

namespace quarnel::app::screens {

class EmptyPanel;
class HeaderBar;
class SchedulerScreen;

// The schedule form: the new-schedule form is kept for the screen's life, so
// an opening keeps the webhook, time, cadence, weekday and export of the one
// before; an edit's form is made for its dialog, filled from the stored row.
class NewTaskForm : public QWidget {
 public:
  explicit NewTaskForm(SchedulerScreen* screen, std::optional<service::ScheduleRow> editing = std::nullopt);
  void reset_for_opening();
  void render();
  // True when the schedule was stored.
  bool submit();
  const std::optional<std::string>& error() const { return error_; }
  NewTaskInputs inputs() const;
  void set_cadence(std::size_t index);
  void set_weekday(std::size_t index);
  void set_export(std::size_t index);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  struct Field {
    QWidget* box = nullptr;
    QLabel* label = nullptr;
    QLabel* hint = nullptr;
  };
  Field add_field(QWidget* control, bool with_hint);
  std::vector<QString> cadence_labels() const;
  std::vector<QString> export_labels() const;

  QPointer<SchedulerScreen> screen_;
  std::optional<service::ScheduleRow> editing_;
  bool keeps_cadence_ = false;
  bool keeps_exports_ = false;
  QLineEdit* name_ = nullptr;
  QLineEdit* url_ = nullptr;
  QLineEdit* webhook_ = nullptr;
  QLineEdit* time_ = nullptr;
  QPushButton* cadence_picker_ = nullptr;
  QPushButton* weekday_picker_ = nullptr;
  QPushButton* export_picker_ = nullptr;
  std::size_t cadence_ = 3, weekday_ = 0, export_ = 1;
  std::optional<std::string> error_;
  std::array<Field, 7> fields_{};
  QLabel* error_label_ = nullptr;
};

// The change summary block of a row, kept and told the row's last summary.
class ChangeSummaryView : public QWidget {
 public:
  ChangeSummaryView(const ui::UiPalette& palette, QWidget* parent);
  void set_summary(const service::ChangeSummary& changes, const ui::UiPalette& palette);

 private:
  QLabel* verdict_icon_;
  QLabel* verdict_;
  QWidget* figures_;
  std::array<QLabel*, 4> figure_lines_{};
  QWidget* counts_;
  std::array<QLabel*, 4> count_lines_{};
  QLabel* reasons_;
};

// One schedule's row: built once for its id and told the row's new state.
class ScheduleRowView : public QWidget {
 public:
  ScheduleRowView(SchedulerScreen* screen, std::string id, const ui::UiPalette& palette);
  void update_row(std::size_t position, const service::ScheduleRow& row, bool narrow, const ui::UiPalette& palette);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void fit_name();

  QPointer<SchedulerScreen> screen_;
  std::string id_;
  std::optional<std::pair<std::string, std::string>> pair_;
  QWidget* title_;
  QLabel* name_;
  QString full_name_;
  QWidget* kind_;
  QLabel* target_;
  QLabel* webhook_;
  QLabel* does_not_run_;
  ChangeSummaryView* changes_;
  QPushButton* compare_;
  QLabel* last_run_;
  QWidget* when_;
  QLabel* when_cadence_;
  QLabel* when_next_;
  QLabel* cadence_;
  QLabel* next_;
  QLabel* exports_;
  QWidget* spinner_;
  QPushButton* run_;
  QPushButton* edit_;
  QPushButton* remove_;
  ui::ToggleSwitch* enabled_;
};

class SchedulerScreen : public QWidget {
  Q_OBJECT
 public:
  explicit SchedulerScreen(BackendHandle backend, QWidget* parent = nullptr);

  void set_notice_sink(std::function<void(ui::ToastKind, const std::string&)> sink) { notice_ = std::move(sink); }
  std::function<void(Action)> dispatch_action;

  void reload_schedules();
  void refresh_schedules();
  void check_background_service();
  void run_now(const std::string& id);
  void set_enabled(const std::string& id, bool on);
  void confirm_delete(const std::string& id);
  void delete_schedule(const std::string& id);
  void compare_runs(const std::string& previous, const std::string& current);
  void open_new_task_dialog();
  // The edit dialog of the listed schedule with that id.
  void open_edit_dialog(const std::string& id);
  // The backend's refusal text, or none when stored; the list is reloaded.
  std::optional<std::string> add_schedule(const NewSchedule& request);
  std::optional<std::string> edit_schedule(const std::string& id, const ScheduleEdit& edit);
  void render();

  const std::vector<service::ScheduleRow>& schedules() const { return schedules_; }
  std::optional<bool> background_installed() const { return background_installed_; }
  NewTaskForm* form() const { return form_; }
  std::uint64_t renders() const { return renders_; }

 protected:
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  friend class NewTaskForm;
  void push_notice(ui::ToastKind kind, const std::string& text);
  void open_form_dialog(NewTaskForm* form, const QString& id, const QString& title, const QString& confirm);

  std::vector<service::ScheduleRow> schedules_;
  BackendHandle backend_;
  NewTaskForm* form_ = nullptr;
  std::optional<bool> background_installed_;
  std::function<void(ui::ToastKind, const std::string&)> notice_;
  HeaderBar* header_ = nullptr;
  QPushButton* new_button_ = nullptr;
  QPushButton* link_ = nullptr;
  QScrollArea* list_ = nullptr;
  QWidget* content_ = nullptr;
  EmptyPanel* empty_ = nullptr;
  std::unique_ptr<ui::RetainedRows<ScheduleRowView>> rows_;
  bool narrow_rendered_ = false;
  std::uint64_t renders_ = 0;
  bool render_pending_ = false;
};

bool same_schedule_rows(const std::vector<service::ScheduleRow>& a, const std::vector<service::ScheduleRow>& b);

}  // namespace quarnel::app::screens
