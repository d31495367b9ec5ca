// SchedulerScreen: the schedules the scheduler runs, one row each, with
// where they run (in the open program or in the background service), and
// the new-schedule form. Every row action ends with a reload from the
// backend, so the list never shows more than the backend stored.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/window/actions.h"
#include "app/backend/backend.h"
#include "app/screens/scheduler/new_schedule_request.h"
#include "app/ui/toast.h"
#include "app/ui/ui_palette.h"

class QComboBox;
class QLineEdit;
class QScrollArea;

namespace quarnel::app::screens {

class SchedulerScreen;

// The new-schedule form: kept for the screen's life, so an opening keeps the
// webhook, time, cadence, weekday and export of the one before.
class NewTaskForm : public QWidget {
 public:
  explicit NewTaskForm(SchedulerScreen* screen);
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
  QPointer<SchedulerScreen> screen_;
  QLineEdit* name_ = nullptr;
  QLineEdit* url_ = nullptr;
  QLineEdit* webhook_ = nullptr;
  QLineEdit* time_ = nullptr;
  std::size_t cadence_ = 3, weekday_ = 0, export_ = 1;
  std::optional<std::string> error_;
  QWidget* fields_ = nullptr;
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
  // The backend's refusal text, or none when stored; the list is reloaded.
  std::optional<std::string> add_schedule(const NewSchedule& request);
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
  QWidget* render_row(std::size_t position, const service::ScheduleRow& row, bool narrow,
                      const ui::UiPalette& palette);
  void push_notice(ui::ToastKind kind, const std::string& text);

  std::vector<service::ScheduleRow> schedules_;
  BackendHandle backend_;
  NewTaskForm* form_ = nullptr;
  std::optional<bool> background_installed_;
  std::function<void(ui::ToastKind, const std::string&)> notice_;
  QWidget* header_slot_ = nullptr;
  QScrollArea* list_ = nullptr;
  bool narrow_rendered_ = false;
  std::uint64_t renders_ = 0;
  bool render_pending_ = false;
};

// The change summary block of a row.
QWidget* render_change_summary(const service::ChangeSummary& changes, const ui::UiPalette& palette,
                               QWidget* parent = nullptr);
bool same_schedule_rows(const std::vector<service::ScheduleRow>& a, const std::vector<service::ScheduleRow>& b);

}  // namespace quarnel::app::screens
