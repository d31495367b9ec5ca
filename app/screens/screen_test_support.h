// What the screens' widget tests share: a context that records the
// notifications and window actions a screen sends, and a wait that runs
// the event loop until a UI task's answer has arrived.
#pragma once

#include <QCoreApplication>
#include <QTest>
#include <string>
#include <utility>
#include <vector>

#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"
#include "app/screens/screen_context.h"

namespace quarnel::app::screens {

struct ScreenRecorder {
  std::vector<std::pair<ui::ToastKind, std::string>> notes;
  std::vector<Action> actions;

  ScreenContext context(BackendHandle backend) {
    ScreenContext c;
    c.backend = std::move(backend);
    c.notify = [this](ui::ToastKind kind, const std::string& text) {
      notes.emplace_back(kind, text);
    };
    c.dispatch = [this](Action action) { actions.push_back(action); };
    return c;
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto& [kind, text] : notes) out.push_back(text);
    return out;
  }
};

// True once `done` holds; the event loop runs meanwhile.
template <class F>
bool wait_until(F done, int limit_ms = 20000) {
  return QTest::qWaitFor(done, limit_ms);
}

// Lets every answer already on its way arrive.
inline void settle() {
  for (int i = 0; i < 5; ++i) {
    QTest::qWait(10);
    QCoreApplication::processEvents();
  }
}

inline void use_english() {
  register_translations();
  set_current_locale("en");
}

}  // namespace quarnel::app::screens
