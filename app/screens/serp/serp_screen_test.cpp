/*
 * Drives the snippet preview screen over the demo backend and reads back what its labels, meters
 * and table show. A recording backend sits between the two, so a test can check the visible text
 * and also the arguments the screen passed on. The fixture returns from its set-up once the
 * crawled rows have arrived, which the table test relies on. Preview checks follow an input or a
 * click directly, without waiting, because the preview is recomputed within that same call.
 */
#include "app/screens/serp/serp_screen.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include "app/backend/demo/demo_backend.h"
#include "app/backend/forwarding_backend.h"
#include "app/i18n/apply_locale.h"
#include "app/screens/screen_test_support.h"
#include "app/screens/serp/serp_meter_view.h"
#include "app/screens/text_table.h"

namespace quarnel::app::screens {
namespace {

// Notes the arguments of a preview or a grid query, then hands the call on unchanged, so the
// screen sees ordinary demo data.
class PreviewWatch : public ForwardingBackend {
 public:
  PreviewWatch()
      : ForwardingBackend(
            std::make_shared<demo::DemoBackend>(std::make_shared<demo::InstantDemoClock>())) {}
  analysis::SerpPreview serp_preview(const std::string& title, const std::string& description,
                                     const std::string& url, bool mobile) override {
    last_mobile = mobile;
    return inner_->serp_preview(title, description, url, mobile);
  }
  GridPage query_urls(const GridQuery& query, std::uint64_t offset, std::uint64_t limit) override {
    queries.push_back({query, offset, limit});
    return inner_->query_urls(query, offset, limit);
  }
  bool last_mobile = false;
  struct Asked {
    GridQuery query;
    std::uint64_t offset, limit;
  };
  std::vector<Asked> queries;
};

class SerpScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    use_english();
    backend_ = std::make_shared<PreviewWatch>();
    screen_ = std::make_unique<SerpScreen>(recorder_.context(backend_));
    screen_->resize(1400, 900);
    // Nothing here shows or reloads the screen, yet rows arrive: building it already starts a
    // load, which finishes later on the event loop.
    ASSERT_TRUE(wait_until([&] { return !screen_->rows().empty(); }));
  }
  void TearDown() override {
    // The screen goes first, while the backend and the recorder its context was made from still
    // exist; settle() then runs with no screen left.
    screen_.reset();
    settle();
  }
  std::string text(const char* id) const {
    return screen_->findChild<QLabel*>(id)->text().toStdString();
  }
  std::string meter(const char* id) const {
    return screen_->findChild<SerpMeterView*>(id)->value_text().toStdString();
  }

  ScreenRecorder recorder_;
  std::shared_ptr<PreviewWatch> backend_;
  std::unique_ptr<SerpScreen> screen_;
};

TEST_F(SerpScreenTest, AFreshScreenPreviewsTheExampleOnDesktop) {
  EXPECT_EQ(screen_->title_input()->text().toStdString(),
            "Alpine Trailblazer Tent | Tents | Example Outdoor");
  EXPECT_EQ(text("sp-site"), "outdoor.example");
  EXPECT_EQ(text("sp-title"), screen_->title_input()->text().toStdString());
  EXPECT_NE(meter("sp-meter-title").find("px of 561px · 49 characters"), std::string::npos);
  EXPECT_NE(meter("sp-meter-desc").find("px of 985px"), std::string::npos);
  EXPECT_FALSE(backend_->last_mobile);
  EXPECT_EQ(screen_->findChild<QWidget*>("sp-card")->maximumWidth(), 660);
}

// The two limits move in opposite directions: the title's rises from 561 to 580 px, the
// description's falls from 985 to 680 px. Going back to desktop shows that the switch leaves
// nothing of the mobile state behind.
TEST_F(SerpScreenTest, MobileNarrowsTheCardAndMovesTheLimits) {
  screen_->findChild<QPushButton*>("sp-m")->click();
  EXPECT_EQ(screen_->device(), SerpDevice::Mobile);
  EXPECT_TRUE(screen_->findChild<QPushButton*>("sp-m")->property("selected").toBool());
  EXPECT_FALSE(screen_->findChild<QPushButton*>("sp-d")->property("selected").toBool());
  EXPECT_TRUE(backend_->last_mobile);
  EXPECT_EQ(screen_->findChild<QWidget*>("sp-card")->maximumWidth(), 390);
  EXPECT_NE(meter("sp-meter-title").find("of 580px"), std::string::npos);
  EXPECT_NE(meter("sp-meter-desc").find("of 680px"), std::string::npos);
  screen_->findChild<QPushButton*>("sp-d")->click();
  EXPECT_NE(meter("sp-meter-title").find("of 561px"), std::string::npos);
  EXPECT_FALSE(backend_->last_mobile);
}

TEST_F(SerpScreenTest, EveryKeystrokeReMeasuresAndTheSiteLineFollowsTheAddress) {
  screen_->title_input()->setText("");
  EXPECT_EQ(meter("sp-meter-title"), "0px of 561px · 0 characters");
  screen_->title_input()->setText("x");
  EXPECT_NE(meter("sp-meter-title").find("· 1 character"), std::string::npos);
  screen_->url_input()->setText("outdoor.example");
  EXPECT_EQ(text("sp-site"), "www.example.com");
  screen_->url_input()->setText("https://");
  EXPECT_EQ(text("sp-site"), "");
}

// A pasted address reads in the card as a result page shows it.
TEST_F(SerpScreenTest, AnEncodedAddressReadsDecodedInTheCard) {
  screen_->url_input()->setText("https://xn--zckzah.example/%E3%82%BB%E3%83%BC%E3%83%AB/a");
  EXPECT_EQ(text("sp-site"), "テスト.example");
}

TEST_F(SerpScreenTest, CrawledPagesHold400AndShow300) {
  ASSERT_FALSE(backend_->queries.empty());
  EXPECT_EQ(backend_->queries.front().query.filter, "page_titles.all");
  EXPECT_EQ(backend_->queries.front().limit, 400u);
  EXPECT_EQ(screen_->rows().size(), 400u);
  // The heading counts the 400 rows held, not the 300 the table draws.
  EXPECT_EQ(text("sp-crawled-heading"), "Crawled pages (400)");
  EXPECT_EQ(screen_->table()->row_count(), 300u);
  EXPECT_EQ(screen_->table()->cell_text(0, 0).toStdString(), "/");
  screen_->reload_crawled_pages();
  // The first query is the load begun in SetUp, so one explicit reload brings the count to two.
  ASSERT_TRUE(wait_until([&] { return backend_->queries.size() == 2; }));
}

TEST_F(SerpScreenTest, PlaceholdersFollowTheLanguageAndTypedTextsStay) {
  screen_->title_input()->setText("Typed");
  // In this locale a text reads as its own key, so a placeholder equal to its key was looked up
  // again by render().
  ASSERT_TRUE(apply_locale("xx-keys"));
  screen_->render();
  EXPECT_EQ(screen_->title_input()->placeholderText().toStdString(), "serp.placeholder.title");
  EXPECT_EQ(screen_->description_input()->placeholderText().toStdString(),
            "serp.placeholder.description");
  EXPECT_EQ(screen_->title_input()->text().toStdString(), "Typed");
  // The locale is not part of the screen and would outlive it, so English is put back.
  ASSERT_TRUE(apply_locale("en"));
}

}  // namespace
}  // namespace quarnel::app::screens
