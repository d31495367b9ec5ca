/*
 * Checks the toolkit translator as Qt sees it: by mapping single texts, by reading the context
 * menu of a real line edit and by asking QCoreApplication for translations. The widget tests need
 * a running QApplication with the translator installed, and the German ones also Qt's German
 * catalogue. The current locale is shared by the whole process, so each test that changes it sets
 * its own first and goes back to English at the end.
 */
#include "app/i18n/toolkit_translator.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <memory>

#include "app/i18n/apply_locale.h"
#include "app/i18n/translate.h"

namespace quarnel::app {
namespace {

// The text of the context-menu action that has the copy shortcut, without it.
QString copy_action_text(QLineEdit& edit) {
  // The caller owns the menu Qt creates. Each call builds a new one, so its texts are asked for in
  // the locale of that moment.
  std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
  const QString shortcut = QKeySequence(QKeySequence::Copy).toString(QKeySequence::NativeText);
  for (QAction* action : menu->actions()) {
    const QString text = action->text();
    // Qt puts a tab and the shortcut behind the text: "Copy", tab, "Ctrl+C" gives "Copy", the
    // extra 1 taking off the tab. Searching by shortcut works in any locale, where the text itself
    // would differ.
    if (text.endsWith("\t" + shortcut)) return text.left(text.size() - shortcut.size() - 1);
  }
  return {};
}

TEST(ToolkitTranslator, MapsQtTextsOntoComponentKeys) {
  // The context counts as much as the source: "&Copy" has a key under QLineEdit and none under
  // QPlatformTheme.
  const struct {
    const char* context;
    const char* source;
    std::optional<std::string_view> key;
  } cases[] = {
      {"QLineEdit", "&Copy", "gui.Input.Copy"},
      {"QWidgetTextControl", "Select All", "gui.Input.Select All"},
      {"QAbstractSpinBox", "&Step up", "gui.Input.Increment"},
      {"QPlatformTheme", "Cancel", "gui.Dialog.cancel"},
      {"QLineEdit", "Delete", std::nullopt},  // Debian's translation, or Qt's English
      {"QPlatformTheme", "&Copy", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(toolkit_key(c.context, c.source), c.key) << c.context << " " << c.source;
}

TEST(ToolkitTranslator, LineEditContextMenuShowsThePseudoLocale) {
  ASSERT_TRUE(apply_locale("xx").ok());
  QLineEdit edit("text");
  // The expected text is worked out from the English table, so rewording the entry does not break
  // the test.
  EXPECT_EQ(copy_action_text(edit), QString::fromUtf8(pseudo_localise(*resolve_locale("en", "gui.Input.Copy"))));
  ASSERT_TRUE(apply_locale("xx-keys").ok());
  // Seeing the key itself proves that the menu text went through the mapping and not through a Qt
  // catalogue.
  EXPECT_EQ(copy_action_text(edit), "gui.Input.Copy");
  ASSERT_TRUE(apply_locale("en").ok());
  EXPECT_EQ(copy_action_text(edit), QString::fromUtf8(*resolve_locale("en", "gui.Input.Copy")));
}

TEST(ToolkitTranslator, MappedTextsComeFromTheTablesAndUnmappedTextsFromDebiansQtTranslations) {
  ASSERT_TRUE(apply_locale("de").ok());
  // A mapped text shows the table's German, not Qt's own ("&Kopieren").
  EXPECT_EQ(QCoreApplication::translate("QLineEdit", "&Copy"), "Kopieren");
  // A text no key maps keeps Qt's own German.
  EXPECT_EQ(QCoreApplication::translate("QLineEdit", "Delete"), "Löschen");
  ASSERT_TRUE(apply_locale("en").ok());
  EXPECT_EQ(QCoreApplication::translate("QLineEdit", "Delete"), "Delete");
}

TEST(ApplyLocale, ChangesTheLocaleAndTellsTheWindows) {
  // Counts the LanguageChange events that reach a widget, then passes each event on so that
  // QWidget still handles it.
  struct Watcher : QWidget {
    int changes = 0;
    void changeEvent(QEvent* event) override {
      if (event->type() == QEvent::LanguageChange) ++changes;
      QWidget::changeEvent(event);
    }
  } window;
  ASSERT_TRUE(apply_locale("en").ok());
  const auto before = locale_generation();

  // Case and underscore are put right on the way in: pt_br is applied and reported as pt-BR.
  auto applied = apply_locale("pt_br");
  ASSERT_TRUE(applied.ok());
  EXPECT_EQ(*applied, "pt-BR");
  EXPECT_EQ(current_locale(), "pt-BR");
  // Delivers events that are still queued; without it the count could be read too early.
  QCoreApplication::processEvents();
  EXPECT_EQ(window.changes, 1);
  // If no generation was there before, it counts as 0 and the first change has to give 1.
  EXPECT_EQ(locale_generation(), before.value_or(0) + 1);

  ASSERT_TRUE(apply_locale("PT-BR").ok());  // the same locale: nothing to tell
  EXPECT_EQ(locale_generation(), before.value_or(0) + 1);

  // A region without its own table is refused, not shortened to de. The error is the code asked
  // for, and the locale stays as it was.
  auto refused = apply_locale("de-AT");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "de-AT");
  EXPECT_EQ(current_locale(), "pt-BR");
  set_current_locale("en");
}

}  // namespace
}  // namespace quarnel::app
