// The tests tab's views, each built once and told the screen state at every
// redraw: the latest-run bar of the scenarios view, the scenario detail
// dock, the missing-information list and the run comparison. A run that
// arrives while the user holds a picker's menu, a button or a text leaves
// them in place. The scenarios table itself is persistent and lives in the
// screen.
#pragma once

#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/screens/ai_pages/ai_pages_state.h"
#include "app/ui/retained_rows.h"
#include "app/ui/ui_palette.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace quarnel::app::ui {
class TabStrip;
}

namespace quarnel::app::ai_pages {

struct TestsActions {
  std::function<void(std::size_t)> choose_run;
  std::function<void(std::size_t)> choose_from;
  std::function<void(std::size_t)> choose_to;
  std::function<void(std::size_t)> choose_dock_tab;
  std::function<void(const std::string&)> edit;
  std::function<void(const store::Scenario&)> activate;
  std::function<void(const store::Scenario&)> remove;
  std::function<void()> request_render;
};

class RunBar : public QWidget {
 public:
  RunBar(const TestsActions& actions, const ui::UiPalette& palette, QWidget* parent = nullptr);
  void update_bar(const AiPagesState& state, const ui::UiPalette& palette);

 private:
  QPushButton* run_;
  std::array<QWidget*, 3> chips_{};
  std::array<QLabel*, 3> chip_icons_{};
  std::array<QLabel*, 3> chip_texts_{};
  QLabel* grounded_;
};

// A list of addresses under its label, a dash while it is empty.
class UrlList;

class ScenarioDock : public QWidget {
 public:
  ScenarioDock(TestsActions actions, std::shared_ptr<float> strip_width, const ui::UiPalette& palette,
               QWidget* parent = nullptr);
  void update_dock(const AiPagesState& state, const ui::UiPalette& palette);

 private:
  void update_answer(const store::RunAnswer* answer, const ui::UiPalette& palette);

  TestsActions actions_;
  std::optional<store::Scenario> scenario_;
  ui::TabStrip* strip_;
  QWidget* none_;
  QWidget* detail_;
  QLabel* name_;
  QPushButton* activate_;
  QLabel* need_;
  UrlList* expected_;
  UrlList* must_not_;
  QWidget* scope_;
  QLabel* scope_text_;
  QWidget* answer_;
  QWidget* answer_none_;
  QWidget* answer_body_;
  QLabel* no_product_;
  QVBoxLayout* ranking_;
  std::unique_ptr<ui::RetainedRows<QWidget>> ranks_;
  QLabel* missing_heading_;
  QVBoxLayout* missing_lines_;
  std::vector<QWidget*> missing_;
};

class MissingView : public QWidget {
 public:
  MissingView(const ui::UiPalette& palette, QWidget* parent = nullptr);
  void update_list(const AiPagesState& state, const ui::UiPalette& palette);

 private:
  QWidget* empty_;
  QWidget* list_;
  std::unique_ptr<ui::RetainedRows<QWidget>> rows_;
};

class CompareView : public QWidget {
 public:
  CompareView(const TestsActions& actions, const ui::UiPalette& palette, QWidget* parent = nullptr);
  void update_view(const AiPagesState& state, const ui::UiPalette& palette);

 private:
  QWidget* empty_;
  QWidget* list_;
  QPushButton* from_;
  QPushButton* to_;
  std::unique_ptr<ui::RetainedRows<QWidget>> rows_;
};

}  // namespace quarnel::app::ai_pages
