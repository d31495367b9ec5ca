// The row menus of the URL grid and the side tables: each copy entry puts
// its row's text on the clipboard as plain text, an address as the window
// shows it, with a copy as crawled beside it where the two differ; the open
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
#include "core/url/iri_form.h"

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

// Copy URL gives the address the screen shows; the crawled (percent-encoded)
// form is its own entry, offered only where it differs.
TEST_F(RowMenuTest, CopyUrlGivesTheShownFormAndCopyAsCrawledTheStoredOne) {
  const std::string encoded = "https://shop.example/%E3%83%86%E3%83%B3%E3%83%88/?q=%E5%B1%B1";
  const std::string shown = "https://shop.example/テント/?q=山";
  struct Case {
    const char* name;
    std::string address;
    QStringList labels;
    std::vector<std::string> copied;  // by label, in order
  };
  const Case cases[] = {
      {"percent-encoded Japanese", encoded, {"Copy URL", "Copy as crawled", "Open in browser"}, {shown, encoded}},
      {"plain ASCII", "https://shop.example/a?b=1", {"Copy URL", "Open in browser"}, {"https://shop.example/a?b=1"}},
      // An encoded space keeps its meaning shown: nothing else to copy.
      {"an encoded space", "https://shop.example/a%20b", {"Copy URL", "Open in browser"},
       {"https://shop.example/a%20b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<RowLink> links = address_links("crawl.logs.copy_url", "crawl.logs.open_url", c.address);
    ASSERT_EQ(labels(links), c.labels);
    for (std::size_t i = 0; i < c.copied.size(); ++i) {
      QApplication::clipboard()->clear();
      ASSERT_TRUE(choose(links, c.labels[static_cast<qsizetype>(i)]));
      EXPECT_EQ(QApplication::clipboard()->text().toStdString(), c.copied[i]);
    }
    // The URL grid's menu takes the same entries.
    EXPECT_EQ(address_copy_links("crawl.table.copy_url", c.address).size(), c.copied.size());
  }
}

TEST_F(RowMenuTest, ABrokenLinkCopiesItsSourceAndItsDestination) {
  BrokenDelegate table(backend_, tasks_);
  table.reload(false);
  tasks_->finish_all();
  ASSERT_TRUE(table.row_loaded(0));
  const auto row = table.row(0);
  const std::vector<RowLink> links = table.row_links(0);
  EXPECT_EQ(labels(links), (QStringList{"Copy source page", "Copy broken link", "Open source page in browser",
                                        "Open broken link in browser"}));
  const std::pair<const char*, std::string> copies[] = {{"Copy source page", core::iri_form(row->source)},
                                                        {"Copy broken link", core::iri_form(row->destination)}};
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
  const std::pair<const char*, std::string> copies[] = {{"Copy page with the text", core::iri_form(row->source)},
                                                        {"Copy page to link to", core::iri_form(row->target)},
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
