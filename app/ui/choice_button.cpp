/*
 * Keeps a button's text and its menu in step with a list of choices. Both free functions reduce
 * their arguments to a label, the choice texts and a test for the checked ones, and hand them to
 * set_choices. That either applies them to the menu's actions at once or leaves them in pending_,
 * which the menu's closing applies. A picked action only reports its position through on_choose;
 * the label changes when set_choices is called again.
 */
#include "app/ui/choice_button.h"

#include <QMenu>

#include "app/ui/ui_text.h"

namespace quarnel::app::ui {

ChoiceButton::ChoiceButton(const QString& id, std::function<void(std::size_t)> on_choose_entry, QWidget* parent)
    : QPushButton(parent), on_choose(std::move(on_choose_entry)), menu_(new QMenu(this)) {
  setObjectName(id);
  setMenu(menu_);
  // The arrow keys start from the current choice, as a combo box's do.
  connect(menu_, &QMenu::aboutToShow, this, [this] {
    for (QAction* action : menu_->actions()) {
      if (action->isChecked()) menu_->setActiveAction(action);
    }
  });
  // Queued: the picked entry's action has run before the entries change.
  connect(menu_, &QMenu::aboutToHide, this, [this] {
    // Because this runs queued, a set_choices call in between may already have applied newer
    // entries and cleared pending_.
    if (!pending_) return;
    const Pending entries = std::move(*pending_);
    pending_.reset();
    apply(entries);
  }, Qt::QueuedConnection);
}

void ChoiceButton::set_choices(const QString& label, const std::vector<QString>& choices,
                               const std::function<bool(std::size_t)>& checked) {
  // A button's text, like a menu entry's, would take a "&" as its Alt key.
  if (const QString shown = menu_text(label); text() != shown) setText(shown);
  Pending entries{choices, {}};
  // An empty `checked` still fills one false per choice, since apply indexes checks by position.
  for (std::size_t i = 0; i < choices.size(); ++i) entries.checks.push_back(checked && checked(i));
  // Three entries for three go straight to apply even while the menu is open; four for three wait,
  // and a later set replaces the waiting one.
  if (menu_->isVisible() && static_cast<std::size_t>(menu_->actions().size()) != entries.choices.size()) {
    pending_ = std::move(entries);
    return;
  }
  // Drops an older waiting set, which would otherwise overwrite this one when the menu closes.
  pending_.reset();
  apply(entries);
}

void ChoiceButton::apply(const Pending& entries) {
  QList<QAction*> actions = menu_->actions();
  const std::size_t wanted = entries.choices.size();
  // With 2 actions and 4 wanted, i is 2 and then 3. Actions are removed only from the end, so the
  // position each one captured stays right.
  for (std::size_t i = actions.size(); i < wanted; ++i) {
    QAction* action = menu_->addAction(QString());
    action->setCheckable(true);
    connect(action, &QAction::triggered, this, [this, i] {
      if (on_choose) on_choose(i);
    });
    actions.push_back(action);
  }
  for (std::size_t i = wanted; i < static_cast<std::size_t>(actions.size()); ++i) {
    menu_->removeAction(actions[static_cast<qsizetype>(i)]);
    // Deleted from the event loop, as on_choose may have led here from this action's own signal.
    actions[static_cast<qsizetype>(i)]->deleteLater();
  }
  for (std::size_t i = 0; i < wanted; ++i) {
    QAction* action = actions[static_cast<qsizetype>(i)];
    if (const QString shown = menu_text(entries.choices[i]); action->text() != shown) action->setText(shown);
    // Qt toggles a checkable action when it is picked, so the action's real state is compared.
    if (action->isChecked() != entries.checks[i]) action->setChecked(entries.checks[i]);
  }
}

void set_choice_by_index(QPushButton* button, std::optional<std::size_t> selected, const QString& placeholder,
                         const std::vector<QString>& choices) {
  auto* choice = dynamic_cast<ChoiceButton*>(button);
  if (choice == nullptr) return;
  // With 3 choices an index of 3 shows the placeholder, and no entry is checked.
  const QString label = selected && *selected < choices.size() ? choices[*selected] : placeholder;
  choice->set_choices(label, choices, [selected](std::size_t i) { return selected && *selected == i; });
}

void set_choice_by_value(QPushButton* button, const QString& current, const std::vector<QString>& choices) {
  auto* choice = dynamic_cast<ChoiceButton*>(button);
  if (choice == nullptr) return;
  // The references need to last only for this call: set_choices stores the answers, not the
  // function.
  choice->set_choices(current, choices, [&choices, &current](std::size_t i) { return choices[i] == current; });
}

}  // namespace quarnel::app::ui
