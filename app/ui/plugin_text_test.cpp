/*
 * Runs labels and values through three languages and compares them with fixed texts, then checks
 * numbers and null on their own.
 */
#include "app/ui/plugin_text.h"

#include <gtest/gtest.h>

#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"

namespace quarnel::app::ui {
namespace {

// A bundled plug-in's columns read in the window's language, its yes-or-no
// values too; another plug-in's label and a text value stay as they are.
TEST(PluginText, BundledColumnsAndYesOrNoReadInTheWindowsLanguage) {
  register_translations();
  // The current locale outlives the test, so it is kept here and put back on the last line.
  const std::string previous = current_locale();
  struct Case {
    const char* locale;
    std::string about, missing, no;
  };
  for (const Case& c : {Case{"en", "About Link", "Missing Signals", "No"},
                        Case{"de", "Link „Über uns“", "Fehlende Signale", "Nein"},
                        Case{"ja", "会社概要リンク", "不足しているシグナル", "いいえ"}}) {
    ASSERT_TRUE(set_current_locale(c.locale));
    EXPECT_EQ(plugin_column_label("eeat", "eeat_about", "About Link"), c.about) << c.locale;
    EXPECT_EQ(plugin_column_label("eeat", "eeat_missing", "Missing Signals"), c.missing) << c.locale;
    EXPECT_EQ(plugin_value_text(core::json::Value(false)), c.no) << c.locale;
    // The same column name under another plug-in builds a different key, which has no translation,
    // so the given label comes back.
    EXPECT_EQ(plugin_column_label("my_own", "eeat_about", "My label"), "My label") << c.locale;
    EXPECT_EQ(plugin_value_text(core::json::Value(std::string("author, dates"))), "author, dates") << c.locale;
  }
  EXPECT_EQ(plugin_value_text(core::json::Value(42)), "42");
  ASSERT_TRUE(set_current_locale("de"));
  // The comma shows that a fraction takes the localised path and not the JSON one.
  EXPECT_EQ(plugin_value_text(core::json::Value(2.5)), "2,5");
  EXPECT_EQ(plugin_value_text(core::json::Value()), "");
  set_current_locale(previous);
}

}  // namespace
}  // namespace quarnel::app::ui
