// A button that shows the current choice and opens a menu of every choice,
// the current one checked. It is built once and told the new choices and
// label. A menu that is open when they change takes new texts and checks of
// its entries at once (a crawl's state beside its name, say), but keeps its
// entries until it closes when their number changes, so the entry under the
// pointer is never taken away.
#pragma once

#include <QPushButton>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QMenu;

namespace quarnel::app::ui {

class ChoiceButton : public QPushButton {
 public:
  ChoiceButton(const QString& id, std::function<void(std::size_t)> on_choose, QWidget* parent = nullptr);
  // `checked` says of each choice whether it is the current one. The entries
  // keep their actions when only their texts or checks change.
  void set_choices(const QString& label, const std::vector<QString>& choices,
                   const std::function<bool(std::size_t)>& checked);
  // Heard with the entry's position when the user picks it.
  std::function<void(std::size_t)> on_choose;

 private:
  struct Pending {
    std::vector<QString> choices;
    std::vector<bool> checks;
  };
  void apply(const Pending& entries);

  QMenu* menu_;
  std::optional<Pending> pending_;
};

// The button of `id`, or any other choice button: set in place.
void set_choice_by_index(QPushButton* button, std::optional<std::size_t> selected, const QString& placeholder,
                         const std::vector<QString>& choices);
// Every entry whose text equals `current` is checked.
void set_choice_by_value(QPushButton* button, const QString& current, const std::vector<QString>& choices);

}  // namespace quarnel::app::ui
