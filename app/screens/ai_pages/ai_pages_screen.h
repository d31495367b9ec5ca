// AiPagesScreen: the desktop screen for the product and page cards of the
// open crawl and their recommendation tests. It owns the screen's view
// state (ai_pages_state.h) and its widgets, runs every backend call as a UI
// task (the job on the background executor, the completion on the UI
// thread, dropped when the screen is gone) and brings its widgets up to the
// state after every change: each is built once and set in place, so a card
// build's half-second refresh or a test run's answer leaves the menu, button
// or text the user holds where it is. The root view creates one with the window, calls refresh()
// each time it switches to it, and routes the screen's key-bound actions to
// it while it is shown.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/window/actions.h"
#include "app/backend/backend.h"
#include "app/screens/ai_pages/ai_pages_state.h"
#include "app/screens/ai_pages/export_form.h"
#include "app/screens/ai_pages/next_step.h"
#include "app/screens/ai_pages/scenario_form.h"
#include "app/screens/screen_frame.h"
#include "app/ui/toast.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QTableView;
class QThreadPool;

namespace quarnel::app::ui {
class EmptyState;
class ScreenHeader;
class TabStrip;
}

namespace quarnel::app::ai_pages {

class CardDock;
class CardsTableModel;
class CompareView;
class MissingView;
class RunBar;
class ScenarioDock;
class ScenariosTableModel;

// What the screen reaches of the window.
struct AiPagesHooks {
  // A notice in the window's notification list.
  std::function<void(ui::ToastKind, const std::string&)> notice;
  // Takes a notice on show away, by its text: an export's "running" one
  // once its end is told.
  std::function<void(const std::string&)> dismiss_notice;
  // A window action (GoHistory, OpenMcp).
  std::function<void(Action)> dispatch;
  // An export of the AI files ended: the window tells it as it tells its
  // own exports' ends (a desktop notification while it is in the background).
  std::function<void(const std::string& text, bool ok)> export_finished;
};

class AiPagesScreen : public QWidget {
 public:
  AiPagesScreen(BackendHandle backend, AiPagesHooks hooks, QThreadPool* executor, QWidget* parent = nullptr);
  ~AiPagesScreen() override;

  const AiPagesState& state() const { return state_; }
  const ExportFormValues& export_form() const { return export_form_; }
  ScenarioFormValues& scenario_form() { return scenario_form_; }
  // Background jobs still running, for tests that wait for the screen to settle.
  int jobs_running() const { return jobs_; }

  // Reloads what the screen shows; the root view calls it on every switch here.
  void refresh();
  // The root view's half-second poll while the screen shows: a running card
  // build's cards join the list as they are written.
  void poll();
  void select_tab(std::size_t index);
  void select_section(std::size_t index);
  void next_section();
  void previous_section();

  void load_cards();
  void load_card_detail();
  void load_tests();
  void build_cards();
  void accept_all_proposals();
  void decide_proposal(const std::string& url, const std::string& key, bool accept);
  void accept_first_proposal();
  void reject_first_proposal();
  void open_export_dialog();
  void export_cards(const core::CardsExportOptions& options, const std::string& folder);
  void open_copy_dialog();
  void copy_from_crawl(const std::string& reference);
  void open_scenario_editor(const std::optional<std::string>& id);
  void save_scenario(const store::Scenario& input);
  void activate_scenario(const store::Scenario& scenario);
  void confirm_delete_scenario(const store::Scenario& scenario);
  void delete_scenario(const std::string& id);
  void run_next_step(NextStep step);
  void copy_tests_prompt();
  // The fit-columns button: the table of the tab shown.
  void fit_columns();
  // The screenshot mode's "ai" sub-steps.
  void apply_staging_command(std::string_view command);

  // Redraws at once; actions ask for it through request_render.
  void render();

 protected:
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  template <class T>
  void run_task(std::function<T(Backend&)> job, std::function<void(T)> done);
  void request_render();
  void notice(ui::ToastKind kind, const std::string& text);

  void build_frame();
  void render_header();
  void render_band();
  void render_next_step();
  void render_content();
  void render_cards_content();
  void render_tests_content();
  void apply_placeholders();
  void apply_card_list(CardListAnswer answer);
  void refresh_scenario_rows();
  void select_scenario_row(int row);
  void size_card_columns();
  void size_scenario_columns();
  void load_visible_card_rows();

  BackendHandle backend_;
  AiPagesHooks hooks_;
  QThreadPool* executor_;
  AiPagesState state_;
  ExportFormValues export_form_;
  ScenarioFormValues scenario_form_;
  int jobs_ = 0;
  bool render_pending_ = false;
  // Set while the tables' headers take the widths of the width model, whose
  // resize reports are not the user's drags.
  bool applying_widths_ = false;
  std::string placeholder_locale_;
  // The width of the docks' strip after its last layout: the docks are built again.
  std::shared_ptr<float> dock_width_ = std::make_shared<float>(640);

  ui::ScreenHeader* header_ = nullptr;
  screens::PaletteWatch header_palette_;
  QPushButton* scenario_new_ = nullptr;
  QPushButton* copy_prompt_ = nullptr;
  QPushButton* build_ = nullptr;
  QPushButton* export_ = nullptr;
  QPushButton* copy_from_ = nullptr;
  QWidget* busy_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QWidget* band_ = nullptr;
  ui::TabStrip* groups_strip_ = nullptr;
  ui::TabStrip* sections_strip_ = nullptr;
  QLineEdit* cards_search_ = nullptr;
  QLineEdit* tests_search_ = nullptr;
  QWidget* next_step_ = nullptr;
  QLabel* next_text_ = nullptr;
  QPushButton* next_button_ = nullptr;
  std::string next_icon_;
  std::optional<NextStep> next_step_value_;
  QWidget* html_note_ = nullptr;
  QLabel* html_text_ = nullptr;
  QStackedWidget* content_ = nullptr;
  QStackedWidget* cards_stack_ = nullptr;
  QWidget* cards_empty_ = nullptr;
  ui::EmptyState* cards_empty_state_ = nullptr;
  QWidget* cards_error_ = nullptr;
  ui::EmptyState* cards_error_state_ = nullptr;
  QSplitter* cards_split_ = nullptr;
  QTableView* cards_view_ = nullptr;
  CardsTableModel* cards_model_ = nullptr;
  CardDock* card_dock_ = nullptr;
  QStackedWidget* tests_stack_ = nullptr;
  ui::EmptyState* tests_empty_ = nullptr;
  RunBar* run_bar_ = nullptr;
  QTableView* scenarios_view_ = nullptr;
  ScenariosTableModel* scenarios_model_ = nullptr;
  ScenarioDock* scenario_dock_ = nullptr;
  MissingView* missing_view_ = nullptr;
  CompareView* compare_view_ = nullptr;
  bool splits_sized_ = false;
};

}  // namespace quarnel::app::ai_pages
