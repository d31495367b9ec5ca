#include "app/screens/download/flag_option_row.h"

#include <gtest/gtest.h>

#include <QCheckBox>

#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"
#include "core/json/json.h"

namespace quarnel::app::download {
namespace {

core::json::Object object(std::string_view text) { return core::json::parse(text)->as_object(); }

TEST(ChangedOptionKeys, ListsWhatDiffersInTheCurrentOrder) {
  const auto defaults = object(R"({"recursive": false, "level": 5, "accept": []})");
  EXPECT_TRUE(changed_option_keys(defaults, defaults).empty());
  EXPECT_EQ(changed_option_keys(object(R"({"accept": ["*.pdf"], "recursive": true, "level": 5, "extra": 1})"), defaults),
            (std::vector<std::string>{"accept", "recursive", "extra"}));
}

TEST(FlagOptionRow, AToggleSetsOnlyItsOwnOption) {
  register_translations();
  set_current_locale("en");
  bool recursive = false;
  bool other = true;
  QWidget host;
  QWidget* row = build_flag_option_row(option_descriptor("RECURSIVE", "recursive"), recursive,
                                       [&](bool v) { recursive = v; }, ui::UiPalette{}, &host);
  EXPECT_EQ(row->objectName(), QStringLiteral("tip-RECURSIVE"));
  EXPECT_EQ(row->toolTip().toStdString(), translate("download.opt.recursive.tip").str());
  auto* box = row->findChild<QCheckBox*>("RECURSIVE");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), QStringLiteral("Follow links to more pages"));
  box->click();
  EXPECT_TRUE(recursive);
  EXPECT_TRUE(other);
}

}  // namespace
}  // namespace quarnel::app::download
