// What the screens' widget tests share: a recorder of a screen's notices,
// a wait for the UI thread's queued work, and finding a widget by id.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/ui/toast.h"

namespace quarnel::app::screens::testing {

struct Notices {
  std::vector<std::pair<ui::ToastKind, std::string>> seen;
  std::function<void(ui::ToastKind, const std::string&)> sink() {
    return [this](ui::ToastKind kind, const std::string& text) { seen.emplace_back(kind, text); };
  }
  std::vector<std::string> texts(ui::ToastKind kind) const {
    std::vector<std::string> out;
    for (const auto& [k, text] : seen) {
      if (k == kind) out.push_back(text);
    }
    return out;
  }
};

// Runs the UI thread's queued calls and deletions.
inline void settle() {
  for (int i = 0; i < 3; ++i) {
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// Lets the UI thread run until `done` holds or the limit passes.
inline bool settle_until(const std::function<bool()>& done,
                         std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return true;
}

// The widgets under a root at one moment: which of them are gone since, and
// how many are there now that were not.
class WidgetCensus {
 public:
  explicit WidgetCensus(QWidget* root) : root_(root) {
    for (QWidget* w : root->findChildren<QWidget*>()) seen_.emplace_back(w);
  }
  std::size_t gone() const {
    std::size_t n = 0;
    for (const QPointer<QWidget>& w : seen_) n += w.isNull();
    return n;
  }
  std::size_t added() const {
    std::size_t n = 0;
    for (QWidget* w : root_->findChildren<QWidget*>()) {
      bool known = false;
      for (const QPointer<QWidget>& s : seen_) known = known || s.data() == w;
      n += !known;
    }
    return n;
  }

 private:
  QPointer<QWidget> root_;
  std::vector<QPointer<QWidget>> seen_;
};

template <class W = QWidget>
W* find(QWidget* root, const char* id) {
  return root->findChild<W*>(QString::fromLatin1(id));
}

}  // namespace quarnel::app::screens::testing
