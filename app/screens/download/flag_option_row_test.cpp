#include "app/screens/download/flag_option_row.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <map>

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

// Two rows over one set of options: a click on one sets its own option,
// once, and leaves the other's.
TEST(FlagOptionRow, AToggleSetsOnlyItsOwnOption) {
  register_translations();
  set_current_locale("en");
  std::map<std::string, bool> options{{"recursive", false}, {"no_parent", true}};
  int sets = 0;
  QWidget host;
  const auto row_of = [&](std::string_view name, const std::string& id) {
    return build_flag_option_row(option_descriptor(name, id), options[id], [&options, &sets, id](bool v) {
      ++sets;
      options[id] = v;
    }, ui::UiPalette{}, &host);
  };
  QWidget* recursive = row_of("RECURSIVE", "recursive");
  QWidget* no_parent = row_of("NO_PARENT", "no_parent");
  EXPECT_EQ(sets, 0) << "building a row sets nothing";
  EXPECT_EQ(recursive->objectName(), QStringLiteral("tip-RECURSIVE"));
  EXPECT_EQ(recursive->toolTip().toStdString(), translate("download.opt.recursive.tip").str());
  auto* box = recursive->findChild<QCheckBox*>("RECURSIVE");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), QStringLiteral("Follow links to more pages"));
  EXPECT_FALSE(box->isChecked());
  auto* other_box = no_parent->findChild<QCheckBox*>("NO_PARENT");
  ASSERT_NE(other_box, nullptr);
  EXPECT_TRUE(other_box->isChecked());
  box->click();
  EXPECT_EQ(sets, 1);
  EXPECT_EQ(options, (std::map<std::string, bool>{{"recursive", true}, {"no_parent", true}}));
  EXPECT_TRUE(other_box->isChecked());
}

}  // namespace
}  // namespace quarnel::app::download
