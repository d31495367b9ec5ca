// The desktop's root view in a window of the usual size, shown offscreen,
// for the tests that drive the whole window.
#pragma once

#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <string>
#include <vector>

#include "app/screens/crawl/crawl_screen.h"
#include "app/screens/crawl/crawl_screen_view.h"
#include "app/window/root_view.h"

namespace quarnel::app::testing {

// The frame is the Qt parent of root, so root is deleted along with it; nothing here may delete
// root separately.
struct Window {
  explicit Window(BackendHandle backend) {
    frame.resize(1480, 920);
    root = new QuarnelApp(std::move(backend), &frame);
    root->resize(1480, 920);
    frame.show();
  }
  screens::CrawlScreen& screen() const { return *root->crawl_screen(); }
  screens::CrawlScreenView& view() const { return *root->crawl_view(); }
  template <class W>
  W* find(const char* name) const {
    return frame.findChild<W*>(QString::fromLatin1(name));
  }
  // Selecting the old text first makes the first typed character replace it. An empty address
  // types nothing, so Return then goes out with the old text still in the field.
  void type_and_enter(const std::string& address) const {
    QLineEdit* input = view().url_field();
    input->setFocus();
    input->selectAll();
    QTest::keyClicks(input, QString::fromStdString(address));
    QTest::keyClick(input, Qt::Key_Return);
  }
  // A toast matches when it contains text anywhere; an empty text matches as soon as one toast is
  // visible.
  bool toast_with(const std::string& text) const {
    const std::vector<std::string> toasts = root->visible_toasts();
    return std::any_of(toasts.begin(), toasts.end(), [&](const std::string& t) { return t.find(text) != std::string::npos; });
  }
  QWidget frame;
  QuarnelApp* root = nullptr;
};

}  // namespace quarnel::app::testing
