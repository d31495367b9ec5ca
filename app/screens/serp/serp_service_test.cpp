// The snippet preview on the service backend: a click on a crawled page
// previews that page, and the preview shows every line of its description.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "app/backend/service/service_backend_fixture.h"
#include "app/screens/screen_test_support.h"
#include "app/screens/serp/serp_screen.h"
#include "app/screens/text_table.h"

namespace quarnel::app::screens {
namespace {

TEST(SerpOnTheService, AClickOnACrawledPagePreviewsItsTitleDescriptionAndAddress) {
  use_english();
  app::testing::BackendSite env(10);
  env.crawl_to_the_end();
  ScreenRecorder recorder;
  SerpScreen screen(recorder.context(env.backend));
  screen.resize(1300, 900);
  screen.show();
  ASSERT_TRUE(wait_until([&] { return screen.rows().size() >= 3; }));
  settle();
  // A page whose description is long enough to take two lines in the card.
  std::size_t pick = 0;
  for (std::size_t i = 0; i < screen.rows().size(); ++i) {
    if (screen.rows()[i].description.size() > screen.rows()[pick].description.size()) pick = i;
  }
  const SerpRow row = screen.rows()[pick];
  ASSERT_FALSE(row.title.empty());
  ASSERT_FALSE(row.description.empty());

  TextTable* table = screen.table();
  const int y = table->row_height() * (static_cast<int>(pick) + 1) + table->row_height() / 2;
  QTest::mouseClick(table, Qt::LeftButton, {}, QPoint(40, y));
  EXPECT_EQ(screen.url_input()->text().toStdString(), row.address);
  EXPECT_EQ(screen.title_input()->text().toStdString(), row.title);
  EXPECT_EQ(screen.description_input()->text().toStdString(), row.description);
  auto* title = screen.findChild<QLabel*>("sp-title");
  ASSERT_NE(title, nullptr);
  EXPECT_FALSE(title->text().isEmpty());

  // From the keyboard: the next row, then Enter.
  table->setFocus();
  QTest::keyClick(table, Qt::Key_Down);
  QTest::keyClick(table, Qt::Key_Return);
  const SerpRow& next = screen.rows()[std::min(pick + 1, screen.rows().size() - 1)];
  EXPECT_EQ(screen.url_input()->text().toStdString(), next.address);

  // A pasted address reads decoded in the site line and the breadcrumb.
  screen.url_input()->setText("https://xn--zckzah.example/%E3%82%BB%E3%83%BC%E3%83%AB/a?q=1");
  EXPECT_EQ(screen.findChild<QLabel*>("sp-site")->text().toStdString(), "テスト.example");
  EXPECT_EQ(screen.findChild<QLabel*>("sp-crumbs")->text().toStdString(), "セール › a");

  // Every line of the description has its height in the card, however wide
  // the window (a wide one leaves the card at its 660 px).
  screen.description_input()->setText(QStringLiteral(
      "Lightweight four-season tent with a waterproof fly, a quick pitch design and room for three, "
      "tested on long alpine routes. Free shipping on orders over 80 euro and returns within thirty days."));
  auto* description = screen.findChild<QLabel*>("sp-desc");
  ASSERT_NE(description, nullptr);
  for (int width : {1000, 1300, 1900, 2400}) {
    screen.resize(width, 900);
    settle();
    EXPECT_GE(description->height(), description->heightForWidth(description->width())) << width;
    EXPECT_GE(description->height(), 2 * QFontMetrics(description->font()).lineSpacing()) << width;
  }
}

}  // namespace
}  // namespace quarnel::app::screens
