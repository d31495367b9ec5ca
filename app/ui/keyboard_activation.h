// Items chosen with a click can be chosen from the keyboard once they have
// focus: Enter or Space runs the item's selection action, exactly as its
// click does (key repeats too; modifiers are not looked at), and the key
// goes no further. Other keys pass through untouched.
#pragma once

#include <QObject>
#include <functional>

class QWidget;

namespace quarnel::app::ui {

class EnterOrSpaceActivation : public QObject {
 public:
  EnterOrSpaceActivation(QWidget* item, std::function<void()> select);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<void()> select_;
};

// Installs the listener on `item`; it lives as long as the item.
void activate_on_enter_or_space(QWidget* item, std::function<void()> select);

}  // namespace quarnel::app::ui
