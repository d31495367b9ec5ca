/*
 * Runs crawl_message_text on literal messages with a small label lookup and compares the whole
 * result, in English and then in German. Each test registers the translations and sets its locale
 * before the first call, because known forms come back as translated sentences.
 */
#include "app/backend/service/crawl_message_text.h"

#include <gtest/gtest.h>

#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"

namespace quarnel::app {
namespace {

// Every other id gets no label, so "c-9" is shown as itself.
std::optional<std::string> shop_label(const std::string& id) {
  if (id == "20261228-101010-shop.test") return std::string("https://shop.test/");
  return std::nullopt;
}

TEST(CrawlMessageText, TheServicesCrawlMessagesNameTheCrawlByItsStartUrl) {
  register_translations();
  set_current_locale("en");
  struct Case {
    const char* message;
    const char* shown;
  };
  // "conflict: " vanishes because it is a kind directly before the mention. In the "interrupted: "
  // case the text before the mention ends in "the ", so no known form applies and only the id is
  // replaced.
  const Case cases[] = {
      {"crawl '20261228-101010-shop.test' is not running", "The crawl of https://shop.test/ is not running."},
      {"crawl '20261228-101010-shop.test' is already running", "The crawl of https://shop.test/ is already running."},
      {"conflict: crawl '20261228-101010-shop.test' is already starting",
       "The crawl of https://shop.test/ is already starting."},
      {"crawl '20261228-101010-shop.test' is running; stop it first",
       "The crawl of https://shop.test/ is running. Stop it first."},
      {"crawl '20261228-101010-shop.test' is still in use",
       "The crawl of https://shop.test/ is still in use. Try again in a moment."},
      {"not_found: crawl '20261228-101010-shop.test' is not open (use open_crawl with its path)",
       "The crawl of https://shop.test/ is no longer open. Open it again from History."},
      // Another form keeps its words, the crawl named in its id's place.
      {"interrupted: the process running it ended; the crawl '20261228-101010-shop.test' can be resumed",
       "interrupted: the process running it ended; the crawl 'https://shop.test/' can be resumed"},
      // A crawl nobody knows keeps its id; texts without one stay as they are.
      {"crawl 'c-9' is not running", "The crawl of c-9 is not running."},
      {"Download failed: shop.test", "Download failed: shop.test"},
      {"crawl '' is not running", "crawl '' is not running"},
      {"crawl 'unterminated", "crawl 'unterminated"},
  };
  // EXPECT_EQ carries on after a mismatch, so one run reports every failing case, each with its
  // input message.
  for (const Case& c : cases) EXPECT_EQ(crawl_message_text(c.message, shop_label), c.shown) << c.message;
}

TEST(CrawlMessageText, InTheWindowsLanguage) {
  register_translations();
  set_current_locale("de");
  EXPECT_EQ(crawl_message_text("crawl '20261228-101010-shop.test' is not running", shop_label),
            "Der Crawl von https://shop.test/ läuft nicht.");
  // The locale outlives the test, so English is put back for tests that run later in the same
  // process. A failed EXPECT_EQ above does not return, so this line is still reached.
  set_current_locale("en");
}

}  // namespace
}  // namespace quarnel::app
