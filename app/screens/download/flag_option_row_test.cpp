/*
 * Checks the key comparison on small JSON objects, then builds real switch rows and clicks them.
 * Each row test starts from the default record, looks at the switch's first state, clicks once and
 * reads the result back from the same record. One covers a plain option, the other an inverted
 * one.
 */
#include "app/screens/download/flag_option_row.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLayout>

#include "app/i18n/translate.h"
#include "app/screens/download/download_presets.h"
#include "app/i18n/translation_store.h"
#include "core/json/json.h"

namespace quarnel::app::download {
namespace {

// Needs valid JSON with an object at the top, as the parse result is dereferenced unchecked.
core::json::Object object(std::string_view text) { return core::json::parse(text)->as_object(); }

TEST(ChangedOptionKeys, ListsWhatDiffersInTheCurrentOrder) {
  const auto defaults = object(R"({"recursive": false, "level": 5, "accept": []})");
  EXPECT_TRUE(changed_option_keys(defaults, defaults).empty());
  // "level" is 5 on both sides and drops out; "extra" counts because the defaults lack it.
  // "accept" comes first as it does in the current object, though the defaults list it last.
  EXPECT_EQ(changed_option_keys(object(R"({"accept": ["*.pdf"], "recursive": true, "level": 5, "extra": 1})"), defaults),
            (std::vector<std::string>{"accept", "recursive", "extra"}));
}

TEST(FlagOptionRow, AToggleSetsOnlyItsOwnOptionAndRedraws) {
  register_translations();
  set_current_locale("en");
  mirror::MirrorOptions options = mirror::MirrorOptions::defaults();
  int redraws = 0;
  // Declared after `options` and `redraws`, so it is destroyed first, and the switch under it goes
  // before the variables its callback refers to.
  QWidget host;
  QWidget* row = build_flag_option_row(*screens::find_download_option("recursive"), options, [&] { ++redraws; },
                                       ui::UiPalette{}, &host);
  // A full-width wrapper named for the option carries the tip; the switch
  // row sits inside it.
  EXPECT_EQ(row->objectName(), QStringLiteral("tip-RECURSIVE"));
  EXPECT_EQ(row->toolTip().toStdString(), translate("download.opt.recursive.tip").str());
  EXPECT_EQ(row->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
  ASSERT_NE(row->layout(), nullptr);
  ASSERT_EQ(row->layout()->count(), 1);
  QWidget* inner = row->layout()->itemAt(0)->widget();
  ASSERT_NE(inner, nullptr);
  // Searching from `inner` shows that the switch sits in the row, not beside it in the wrapper.
  EXPECT_NE(inner->findChild<QAbstractButton*>("RECURSIVE"), nullptr);
  auto* control = row->findChild<QAbstractButton*>("RECURSIVE");
  ASSERT_NE(control, nullptr);
  EXPECT_FALSE(control->isChecked());
  EXPECT_NE(row->findChild<QLabel*>()->text().indexOf(QStringLiteral("Follow links to more pages")), -1);
  control->click();
  EXPECT_TRUE(options.recursive);
  EXPECT_EQ(redraws, 1);
  // Compares the whole record with its defaults, so a write to a second field would show up here.
  EXPECT_EQ(screens::changed_option_keys(options), std::vector<std::string>{"recursive"});
}

TEST(FlagOptionRow, AnInvertedOptionShowsTheOppositeOfItsField) {
  register_translations();
  set_current_locale("en");
  mirror::MirrorOptions options = mirror::MirrorOptions::defaults();
  QWidget host;
  // The empty callback also checks that a toggle works with nothing to call.
  QWidget* row = build_flag_option_row(*screens::find_download_option("no_cookies"), options, {}, ui::UiPalette{},
                                       &host);
  auto* control = row->findChild<QAbstractButton*>("NO_COOKIES");
  ASSERT_NE(control, nullptr);
  EXPECT_TRUE(control->isChecked()) << "the default record's cookies are on";
  control->click();
  // The click turns the switch off, and false != true stores true.
  EXPECT_TRUE(options.no_cookies);
}

}  // namespace
}  // namespace quarnel::app::download
