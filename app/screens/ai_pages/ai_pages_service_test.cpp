// The AI pages screen on the service backend over a real data directory: a
// proposal an agent recorded is accepted in the card detail, and a backend
// opened afresh on the same data directory finds it accepted.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include "app/backend/service/service_backend_fixture.h"
#include "app/window/root_window_fixture.h"
#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"
#include "app/screens/ai_pages/ai_pages_screen.h"
#include "app/screens/ai_pages/ai_pages_state.h"
#include "app/ui/background_executor.h"
#include "service/runtime/block_on.h"
#include "service/service_testing.h"

namespace quarnel::app::ai_pages {
namespace {

// Linear search by exact key. The pointer refers into `card.properties`, so the card has to
// outlive it; null means the card has no such property, which the test asserts against before
// reading.
const core::CardProperty* property(const core::Card& card, std::string_view key) {
  for (const core::CardProperty& p : card.properties) {
    if (p.key == key) return &p;
  }
  return nullptr;
}

TEST(AiPagesOnTheServiceBackend, AnAcceptedProposalIsFoundAcceptedAfterReopening) {
  register_translations();
  set_current_locale("en");
  testing::BackendSite env(8, 0, 0, true);
  env.crawl_to_the_end();
  ASSERT_TRUE(env.backend->build_cards());
  const auto first = env.backend->list_cards({});
  ASSERT_TRUE(first && !first->rows.empty());
  std::string url;
  for (const core::CardRow& row : first->rows) {
    // The `url.empty()` test keeps the first product in list order; later products do not replace
    // it.
    if (row.kind == core::CardKind::product && url.empty()) url = row.url;
  }
  ASSERT_FALSE(url.empty());
  const core::Card card = *env.backend->get_card(url, CardView::full);
  const core::CardProperty* brand = property(card, "brand");
  ASSERT_NE(brand, nullptr);
  // Copied out before the shutdown, because the service and both later backends open the crawl by
  // this path.
  const std::string crawl_file = env.backend->list_crawls().front().path_text;
  env.backend->shutdown();
  env.backend.reset();

  // An agent proposes a value with a quote of the page, as the MCP tool does.
  {
    // The service lives only inside this block, so it is destroyed before the next backend opens
    // the same data directory.
    service::Service service = service::testing::open_or_die(service::testing::small_options(env.data_dir()));
    auto id = service::block_on(service, service.open_crawl(crawl_file));
    ASSERT_TRUE(id);
    // The quote is built from the page's own brand: a brand "Acme" gives the value "Acme" and the
    // evidence "By Acme.".
    auto outcome = service::block_on(
        service, service.propose_card_properties(*id, url, {{"suited_for", brand->value, "By " + brand->value + "."}},
                                                 std::string("Claude")));
    ASSERT_TRUE(outcome);
    // Accepted here means that the proposal was taken in. It still waits for a decision, which is
    // what the review step below lists.
    ASSERT_TRUE(outcome->front().accepted) << outcome->front().message.value_or("");
  }

  auto backend = testing::open_backend(env.data_dir());
  ASSERT_TRUE(backend->open_crawl(crawl_file));
  // The cards table counts a card's proposals when the cards are built.
  ASSERT_TRUE(backend->build_cards());
  // Declared outside the block because the notice hook holds it by reference and must not outlive
  // it.
  std::vector<std::string> notices;
  {
    AiPagesHooks hooks;
    hooks.notice = [&](ui::ToastKind, const std::string& text) { notices.push_back(text); };
    AiPagesScreen screen(backend, std::move(hooks), ui::background_executor());
    screen.resize(1300, 820);
    screen.show();
    // An ASSERT in a lambda leaves only the lambda, so a timeout records a failure and the test
    // body runs on.
    auto settle = [&] { ASSERT_TRUE(QTest::qWaitFor([&] { return screen.jobs_running() == 0; }, 30000)); };
    screen.refresh();
    settle();
    screen.run_next_step(NextStep::review_proposals);
    settle();
    ASSERT_EQ(screen.state().matching_total, 1u);
    ASSERT_TRUE(screen.state().card_detail);
    EXPECT_EQ(screen.state().card_detail->url, url);
    QTest::qWait(50);
    QPushButton* accept = nullptr;
    // The properties panel and the proposals panel both number their rows from 0, so two buttons
    // can carry this name; the visible one belongs to the open tab.
    for (auto* button : screen.findChildren<QPushButton*>("ai-accept-0")) {
      if (button->isVisible()) accept = button;
    }
    ASSERT_NE(accept, nullptr);
    accept->click();
    settle();
    EXPECT_EQ(notices.back(), "Proposal accepted");
    ASSERT_TRUE(screen.state().card_detail);
    EXPECT_TRUE(proposals(screen.state().card_detail).empty()) << "the detail was read again";
  }
  backend->shutdown();
  backend.reset();

  auto reopened = testing::open_backend(env.data_dir());
  ASSERT_TRUE(reopened->open_crawl(crawl_file));
  // Read without building the cards again, so the status comes from what the earlier backend left
  // in the data directory.
  const auto stored = reopened->get_card(url, CardView::full);
  ASSERT_TRUE(stored) << stored.error();
  const core::CardProperty* suited = property(*stored, "suited_for");
  ASSERT_NE(suited, nullptr);
  EXPECT_EQ(suited->status, core::PropertyStatus::accepted);
  EXPECT_EQ(suited->proposed_by, "Claude");
  reopened->shutdown();
}

// The AI files written from the window's export dialog are told on screen
// from the start, as the window's other exports are, and at the end.
TEST(AiPagesOnTheServiceBackend, AnExportOfTheAiFilesIsConfirmedOnScreen) {
  register_translations();
  set_current_locale("en");
  testing::BackendSite env(8, 0, 0, true);
  env.crawl_to_the_end();
  ASSERT_TRUE(env.backend->build_cards());
  testing::Window window(env.backend);
  window.root->switch_screen(Screen::AiPages);
  AiPagesScreen* screen = window.root->ai_pages_screen();
  ASSERT_NE(screen, nullptr);
  // The export is dispatched only after the jobs of the screen switch have ended.
  ASSERT_TRUE(QTest::qWaitFor([&] { return screen->jobs_running() == 0; }, 30000));
  window.root->dispatch(Action::ExportCards);
  QWidget* run = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    for (QWidget* w : QApplication::allWidgets()) {
      // The button is sought by name among all widgets of the application, and a hidden one does
      // not count.
      if (w->objectName() == QStringLiteral("xp-run") && w->isVisible()) run = w;
    }
    return run != nullptr;
  }, 5000));
  QTest::mouseClick(run, Qt::LeftButton);
  // Checked without waiting: the click itself has to raise this toast. The closing toast comes
  // later and gets up to 30 seconds.
  EXPECT_TRUE(window.toast_with(translate("app.job.export_running").str()))
      << ::testing::PrintToString(window.root->visible_toasts());
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.toast_with("written to"); }, 30000))
      << ::testing::PrintToString(window.root->visible_toasts());
}

}  // namespace
}  // namespace quarnel::app::ai_pages
