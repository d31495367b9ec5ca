// The handlers other views install: the log import's cancel check and the
// scenario form's draft switch.
#include "app/screens/screen_handlers.h"

#include <gtest/gtest.h>

#include <QTest>

#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"
#include "app/ui/toggle_switch.h"

namespace quarnel::app::screens {
namespace {

TEST(LogImportCancel, ACancelStopsTheRunningImportOnlyUntilTheNextStarts) {
  LogImportCancelFlag flag;
  const service::LogCancel first = flag.check();
  flag.import_started();
  EXPECT_FALSE(first());
  flag.cancel_requested();
  EXPECT_TRUE(first());
  flag.import_started();  // a Cancel clicked between two imports does not stop the next
  const service::LogCancel second = flag.check();
  EXPECT_FALSE(second());
  EXPECT_FALSE(first());
}

TEST(DraftSwitch, TheSwitchWritesOnlyTheFlag) {
  register_translations();
  set_current_locale("en");
  std::vector<bool> changes;
  std::unique_ptr<QWidget> row(draft_switch_row(false, [&](bool on) { changes.push_back(on); }, ui::UiPalette{}));
  auto* control = row->findChild<ui::ToggleSwitch*>("sf-draft");
  ASSERT_NE(control, nullptr);
  EXPECT_FALSE(control->isChecked());
  row->show();
  QTest::mouseClick(control, Qt::LeftButton);
  EXPECT_EQ(changes, std::vector<bool>{true});
  control->setChecked(false);  // drawn from the form's flag: no change reported
  EXPECT_EQ(changes.size(), 1u);
}

}  // namespace
}  // namespace quarnel::app::screens
