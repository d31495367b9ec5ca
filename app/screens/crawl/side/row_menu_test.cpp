// The row menus of the broken-links and link-opportunities tables: each copy
// entry puts its row's text on the clipboard as plain text, the open
// entries follow.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>

#include "app/backend/demo/demo_backend.h"
#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"
#include "app/screens/crawl/side/broken_delegate.h"
#include "app/screens/crawl/side/opportunities_delegate.h"
#include "app/screens/crawl/side/side_table_view.h"

namespace quarnel::app::screens {
namespace {

class RowMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    register_translations();
    set_current_locale("en");
    backend_ = std::make_shared<demo::DemoBackend>(std::make_shared<demo::InstantDemoClock>());
    tasks_ = std::make_shared<ManualTaskRunner>();
  }
  // Chooses the entry labelled `label` in the menu of `links`; false without one.
  static bool choose(const std::vector<RowLink>& links, const QString& label) {
    QMenu menu;
    add_row_links(menu, links);
    for (QAction* action : menu.actions()) {
      if (action->text() != label) continue;
      action->trigger();
      return true;
    }
    return false;
  }
  static QStringList labels(const std::vector<RowLink>& links) {
    QMenu menu;
    add_row_links(menu, links);
    QStringList out;
    for (QAction* action : menu.actions()) out << action->text();
    return out;
  }
  std::shared_ptr<demo::DemoBackend> backend_;
  std::shared_ptr<ManualTaskRunner> tasks_;
};

TEST_F(RowMenuTest, ABrokenLinkCopiesItsSourceAndItsDestination) {
  BrokenDelegate table(backend_, tasks_);
  table.reload(false);
  tasks_->finish_all();
  ASSERT_TRUE(table.row_loaded(0));
  const auto row = table.row(0);
  const std::vector<RowLink> links = table.row_links(0);
  EXPECT_EQ(labels(links), (QStringList{"Copy source page", "Copy broken link", "Open source page in browser",
                                        "Open broken link in browser"}));
  const std::pair<const char*, std::string> copies[] = {{"Copy source page", row->source},
                                                        {"Copy broken link", row->destination}};
  for (const auto& [label, text] : copies) {
    QApplication::clipboard()->clear();
    ASSERT_TRUE(choose(links, QString::fromUtf8(label))) << label;
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromStdString(text)) << label;
  }
}

TEST_F(RowMenuTest, ALinkOpportunityCopiesItsPagesItsTextAndItsSentence) {
  OpportunitiesDelegate table(backend_, tasks_);
  table.reload(false);
  tasks_->finish_all();
  ASSERT_TRUE(table.row_loaded(0));
  const auto row = table.row(0);
  ASSERT_FALSE(row->context.empty());
  const std::vector<RowLink> links = table.row_links(0);
  EXPECT_EQ(labels(links), (QStringList{"Copy page with the text", "Copy page to link to", "Copy text to link",
                                        "Copy sentence", "Open page with the text in browser",
                                        "Open page to link to in browser"}));
  const std::pair<const char*, std::string> copies[] = {{"Copy page with the text", row->source},
                                                        {"Copy page to link to", row->target},
                                                        {"Copy text to link", row->anchor},
                                                        {"Copy sentence", row->context}};
  for (const auto& [label, text] : copies) {
    QApplication::clipboard()->clear();
    ASSERT_TRUE(choose(links, QString::fromUtf8(label))) << label;
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromStdString(text)) << label;
  }
}

}  // namespace
}  // namespace quarnel::app::screens
