// The window's small dialogs: their texts, their buttons in order (dismiss,
// then act) and what confirming does.
#include <gtest/gtest.h>

#include <QScrollArea>
#include <QScrollBar>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <fstream>
#include <set>

#include "app/dialogs/about_dialog.h"
#include "app/window/app_logo.h"
#include "app/i18n/apply_locale.h"
#include "app/i18n/translate.h"
#include "app/backend/demo/demo_backend.h"
#include "app/dialogs/confirmation_dialogs.h"
#include "app/dialogs/export_format_dialog.h"
#include "app/dialogs/licence_notices.h"
#include "app/platform/mail_opener.h"
#include "app/dialogs/profile_dialogs.h"
#include "app/dialogs/shortcuts_dialog.h"
#include "app/dialogs/support_dialog.h"
#include "app/ui/list_rows.h"
#include "testing/temp_dir.h"

namespace quarnel::app {
namespace {

// Comparing this list with the expected names checks which buttons exist and their order in one
// step.
QStringList footer_ids(const ui::KitDialog& dialog) {
  QStringList ids;
  for (QPushButton* b : dialog.footer_buttons()) ids << b->objectName();
  return ids;
}

TEST(ConfirmationDialogs, AskOnlyWhileACrawlIsInProgress) {
  using S = CrawlState;
  // `asks_quit` takes the stopped flag and the setting into account, while `asks_new` rests on the
  // state alone. A null `question` skips the check of the text key.
  struct Case {
    S state;
    bool stopped;
    bool confirm_on_quit;
    bool asks_quit;
    bool asks_new;
    const char* question;
  };
  const Case cases[] = {
      {S::idle, false, true, false, false, nullptr},
      {S::running, false, true, true, true, "app.quit.body"},
      {S::paused, false, true, true, true, "app.quit.body_paused"},
      {S::analysing, false, true, true, true, "app.quit.body"},
      {S::finished, false, true, false, false, nullptr},
      {S::failed, false, true, false, false, nullptr},
      {S::running, false, false, false, true, nullptr},
      // Stopped: no job to end, so quitting asks nothing.
      {S::paused, true, true, false, true, nullptr},
  };
  for (const Case& c : cases) {
    // Export and download are both off, so the crawl alone decides here.
    EXPECT_EQ(quit_needs_confirmation(c.state, c.stopped, false, false, c.confirm_on_quit), c.asks_quit) << int(c.state);
    // The overload without the flag still counts a stopped crawl: in the last row quitting asks
    // nothing, but a new crawl would.
    EXPECT_EQ(crawl_in_progress(c.state), c.asks_new) << int(c.state);
    if (c.question) {
      // The left side is a string_view, so the characters are compared and not the pointers.
      EXPECT_EQ(quit_question_key(c.state), c.question) << int(c.state);
    }
  }
  // The English question names the state the crawl is in.
  set_current_locale("en");
  EXPECT_NE(translate("app.quit.body_paused").str().find("paused"), std::string::npos);
}

// A running export or website download asks as a crawl does; the question
// gives one paragraph to each thing quitting would end.
TEST(ConfirmationDialogs, QuitAsksForARunningExportOrDownloadAndNamesEach) {
  // This has to come before the table, whose expected texts are translated while it is being
  // built.
  set_current_locale("en");
  using S = CrawlState;
  // Expected texts come from the same catalogue as the question, so a change of wording there does
  // not break the test; the choice of paragraphs and their order are what is checked.
  const auto text = [](const char* key) { return translate(key).str(); };
  const struct {
    S state;
    bool exporting;
    bool downloading;
    bool confirm_on_quit;
    bool asks;
    std::string question;
  } cases[] = {
      {S::finished, false, true, true, true, text("app.quit.body_download")},
      {S::idle, true, false, true, true, text("app.quit.body_export")},
      {S::running, true, true, true, true,
       text("app.quit.body") + "\n\n" + text("app.quit.body_export") + "\n\n" + text("app.quit.body_download")},
      {S::paused, false, true, true, true, text("app.quit.body_paused") + "\n\n" + text("app.quit.body_download")},
      {S::idle, false, true, false, false, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quit_needs_confirmation(c.state, false, c.exporting, c.downloading, c.confirm_on_quit), c.asks)
        << int(c.state);
    // The last row does not ask. Its text is left out because quit_question_text ignores the
    // setting and would still return the download paragraph for it.
    if (c.asks) {
      EXPECT_EQ(quit_question_text(c.state, false, c.exporting, c.downloading).toStdString(), c.question)
          << int(c.state);
    }
  }
}

TEST(ConfirmationDialogs, CancelDoesNothingConfirmQuits) {
  std::vector<std::string> steps;
  // The backend's shutdown runs before the callback and leaves no entry in `steps`, so the list
  // shows just whether the quit callback was reached.
  std::unique_ptr<ConfirmationDialog> dialog(
      render_quit_confirmation(std::make_shared<demo::DemoBackend>(), false, [&] { steps.push_back("quit"); }, ui::UiPalette{}));
  EXPECT_EQ(dialog->windowTitle().toStdString(), translate("app.quit.title").str());
  EXPECT_EQ(dialog->width(), 448);
  EXPECT_EQ(footer_ids(*dialog), (QStringList{"confirm-cancel", "confirm-ok"}));
  // Button 0 is Cancel, which rejects the dialog without touching the stored callback.
  dialog->footer_buttons()[0]->click();
  EXPECT_TRUE(steps.empty());
  // Called directly and not through a click, so the dialog does not have to be shown.
  dialog->confirm();
  EXPECT_EQ(steps, (std::vector<std::string>{"quit"}));
}

// A stray Enter in a question that would end a running crawl or an export
// answers no.
TEST(ConfirmationDialogs, EveryQuestionThatEndsARunningCrawlDefaultsToCancel) {
  // The five forms cover each builder: quit without and with an export, a new crawl, and both
  // kinds of replacement.
  std::vector<std::unique_ptr<ConfirmationDialog>> dialogs;
  dialogs.emplace_back(render_quit_confirmation(std::make_shared<demo::DemoBackend>(), false, [] {}, ui::UiPalette{}));
  dialogs.emplace_back(render_quit_confirmation(std::make_shared<demo::DemoBackend>(), true, [] {}, ui::UiPalette{}));
  dialogs.emplace_back(render_new_crawl_confirmation(nullptr, [] {}, ui::UiPalette{}));
  dialogs.emplace_back(render_replace_crawl_confirmation(ReplaceCrawl::start, [] {}, ui::UiPalette{}));
  dialogs.emplace_back(render_replace_crawl_confirmation(ReplaceCrawl::open, [] {}, ui::UiPalette{}));
  for (std::size_t i = 0; i < dialogs.size(); ++i) {
    // Read before any dialog is shown, because QDialog may pick a default button of its own when
    // it appears. The flags are therefore the ones the constructor set.
    EXPECT_TRUE(dialogs[i]->findChild<QPushButton*>(QStringLiteral("confirm-cancel"))->isDefault()) << i;
    EXPECT_FALSE(dialogs[i]->findChild<QPushButton*>(QStringLiteral("confirm-ok"))->isDefault()) << i;
    EXPECT_FALSE(dialogs[i]->findChild<QPushButton*>(QStringLiteral("confirm-ok"))->autoDefault()) << i;
  }
}

TEST(ConfirmationDialogs, ANewCrawlRunsOnlyWhileTheRootViewLives) {
  int runs = 0;
  // A bare pointer, because the test itself deletes the object halfway through.
  auto* root = new QObject;
  std::unique_ptr<ConfirmationDialog> dialog(
      render_new_crawl_confirmation(root, [&] { ++runs; }, ui::UiPalette{}));
  // Built while the root view still lives but confirmed after its deletion, which is the case the
  // guard in the callback is for.
  std::unique_ptr<ConfirmationDialog> late(render_new_crawl_confirmation(root, [&] { ++runs; }, ui::UiPalette{}));
  dialog->confirm();
  delete root;
  late->confirm();
  // The first confirmation counted; the second found its QPointer null.
  EXPECT_EQ(runs, 1);
  // The late dialog closes as accepted all the same, since confirm() accepts before it runs the
  // callback.
  EXPECT_EQ(late->result(), QDialog::Accepted);
}

TEST(AboutDialog, NamesTheVersionAndTheBackend) {
  // The licence callback is empty here, which the dialog allows.
  std::unique_ptr<ui::KitDialog> dialog(render_about_dialog("mock", {}, ui::UiPalette{}));
  EXPECT_EQ(dialog->width(), 420);
  EXPECT_TRUE(dialog->footer_buttons().isEmpty());
  const QString version = dialog->findChild<QLabel*>(QStringLiteral("about-version"))->text();
  EXPECT_TRUE(version.startsWith(QStringLiteral("Quarnel ")));
  // Two blanks in a row would mean that the version text itself begins with a space.
  EXPECT_FALSE(version.contains(QStringLiteral("  ")));
  EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("about-backend"))->text(), QStringLiteral("Data backend: mock"));
  auto* logo = dialog->findChild<QLabel*>(QStringLiteral("app-logo"));
  ASSERT_NE(logo, nullptr);
  EXPECT_EQ(logo->height(), 64);
  // The picture is 245 by 256, so at a height of 64 its width is 245 * 64 / 256 = 61.25, cut to
  // 61.
  EXPECT_EQ(logo->width(), 61);
  // Equal addresses show that repeated calls return the same kept image and do not build a new
  // one.
  EXPECT_EQ(&logo_image(true), &logo_image(true));
  EXPECT_EQ(logo_image(false).size(), QSize(245, 256));
}

TEST(ShortcutsDialog, KeysAreFixedTextFromTheModifier) {
  // The modifier is passed in as text, so the expected keys are the same on every platform.
  const auto groups = shortcut_groups("Ctrl");
  ASSERT_EQ(groups.size(), 3u);
  std::size_t entries = 0;
  for (const auto& g : groups) entries += g.entries.size();
  EXPECT_EQ(entries, 16u);
  EXPECT_EQ(groups[0].entries[0].keys, "Ctrl+N");
  EXPECT_EQ(groups[0].entries[5].keys, "Ctrl+Shift+.");
  EXPECT_EQ(groups[0].entries[6].keys, "Ctrl+Shift+C");
  EXPECT_EQ(groups[1].entries[1].keys, "Ctrl+]  /  Ctrl+[");
  EXPECT_EQ(groups[1].entries[2].keys, "Ctrl+1 \xE2\x80\xA6 Ctrl+9");
  EXPECT_EQ(groups[2].entries[3].keys, "Ctrl+Shift+T");
  std::unique_ptr<ui::KitDialog> dialog(render_shortcuts_dialog("Ctrl", ui::UiPalette{}));
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Keyboard shortcuts"));
  // One row for each of the 16 entries counted above, so no group is left out of the dialog.
  EXPECT_EQ(dialog->findChildren<QWidget*>(QStringLiteral("shortcut-row")).size(), 16);
  for (QWidget* row : dialog->findChildren<QWidget*>(QStringLiteral("shortcut-row"))) EXPECT_EQ(row->height(), 24);
}

// The shortcuts dialog opened and shown over `window`.
std::unique_ptr<ui::KitDialog> shown_shortcuts_dialog(QWidget& window) {
  // The dialog has two owners in reach: the returned pointer and its parent window. The pointer
  // must go first, which holds in the tests because they declare the window before it; deleting a
  // child also takes it off its parent's list.
  std::unique_ptr<ui::KitDialog> dialog(render_shortcuts_dialog("Ctrl", ui::UiPalette{}, &window));
  dialog->show();
  // Lets the pending layout and show events run; before that, sizes and scroll ranges are not
  // settled.
  QApplication::processEvents();
  return dialog;
}

// Opened over a window too low for its sixteen rows, the dialog stays within
// the window and its list scrolls to the last row.
TEST(ShortcutsDialog, ScrollsWhenTheWindowIsLow) {
  QWidget window;
  // Sixteen rows of 24 pixels already need 384 of these 420, before the title, the group headings
  // and the footer.
  window.resize(900, 420);
  std::unique_ptr<ui::KitDialog> dialog = shown_shortcuts_dialog(window);
  EXPECT_LE(dialog->height(), window.height());
  auto* list = dialog->findChild<QScrollArea*>(QStringLiteral("shortcuts-list"));
  ASSERT_NE(list, nullptr);
  // A maximum of 0 would mean that the whole list fits and there is nothing to scroll.
  EXPECT_GT(list->verticalScrollBar()->maximum(), 0);
  const auto rows = dialog->findChildren<QWidget*>(QStringLiteral("shortcut-row"));
  QWidget* last = rows.back();
  list->ensureWidgetVisible(last);
  QApplication::processEvents();
  // The point is the bottom-left pixel of the last row, in the viewport's coordinates. It uses
  // height() - 1 because a y of height() lies just below the row.
  EXPECT_TRUE(list->viewport()->rect().contains(last->mapTo(list->viewport(), QPoint(0, last->height() - 1))));
  // A window with room shows every row without a scroll.
  window.resize(900, 1200);
  // A second dialog is opened after the window has grown; the first one stays as it was.
  std::unique_ptr<ui::KitDialog> roomy = shown_shortcuts_dialog(window);
  EXPECT_EQ(roomy->findChild<QScrollArea*>(QStringLiteral("shortcuts-list"))->verticalScrollBar()->maximum(), 0);
}

// The dialog ends with its Close button, and its list answers the keys a
// list scrolls by: over a low window the last rows are a page key away.
TEST(ShortcutsDialog, CloseEndsItAndThePageKeysScrollItsList) {
  QWidget window;
  window.resize(900, 420);
  std::unique_ptr<ui::KitDialog> dialog = shown_shortcuts_dialog(window);
  EXPECT_LE(dialog->height(), window.height());
  const QList<QPushButton*> footer = dialog->footer_buttons();
  // Has to stop the test on failure, because footer[0] is read next.
  ASSERT_EQ(footer.size(), 1);
  EXPECT_EQ(footer[0]->objectName(), QStringLiteral("shortcuts-close"));
  EXPECT_EQ(footer[0]->text().toStdString(), translate("app.shortcuts.close").str());
  EXPECT_TRUE(footer[0]->isVisible());
  auto* list = dialog->findChild<QScrollArea*>(QStringLiteral("shortcuts-list"));
  ASSERT_NE(list, nullptr);
  ASSERT_GT(list->verticalScrollBar()->maximum(), 0);
  // Tested as a bit, because policies such as StrongFocus combine TabFocus with others.
  EXPECT_NE(list->focusPolicy() & Qt::TabFocus, 0);
  list->setFocus();
  QTest::keyClick(list, Qt::Key_PageDown);
  EXPECT_GT(list->verticalScrollBar()->value(), 0);
  QTest::keyClick(list, Qt::Key_PageDown);
  // The second page step reaches the end, where the scroll bar holds the value at its maximum.
  // That leaves the Up key below room to move back.
  EXPECT_EQ(list->verticalScrollBar()->value(), list->verticalScrollBar()->maximum());
  QTest::keyClick(list, Qt::Key_Up);
  EXPECT_LT(list->verticalScrollBar()->value(), list->verticalScrollBar()->maximum());
  footer[0]->click();
  EXPECT_FALSE(dialog->isVisible());
  // Close accepts the dialog, so its result does not tell of a cancelled one.
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

TEST(SupportMail, OpensTheLinkOnlyWhenAHandlerIsRegistered) {
  // A blank in the subject becomes %20 and not a plus sign, which a mail link would show as a
  // plus.
  EXPECT_EQ(platform::support_mail_link("help@x.test", "Support request"), "mailto:help@x.test?subject=Support%20request");
  struct Case {
    // What the query for a registered mail handler prints; no value stands for a query that gave
    // no answer.
    std::optional<std::string> handler;
    bool opener_succeeds;
    bool opened;
    std::size_t opener_calls;
  };
  // No answer and an answer of just a newline both count as no handler, so the opener is not
  // called. In the last row the opener is called once but fails, and the result is false.
  const Case cases[] = {
      {std::nullopt, true, false, 0}, {"\n", true, false, 0}, {"thunderbird.desktop\n", true, true, 1},
      {"thunderbird.desktop\n", false, false, 1}};
  for (const Case& c : cases) {
    std::vector<platform::Command> opened_with;
    platform::MailCommands commands;
    // Both commands are replaced, so the table starts no real mail program. The lambdas refer to
    // locals of this loop pass and must not be kept beyond it.
    commands.run_output = [&](const platform::Command&) { return c.handler; };
    commands.run_silently = [&](const platform::Command& command) {
      opened_with.push_back(command);
      return c.opener_succeeds;
    };
    EXPECT_EQ(platform::open_support_mail("help@x.test", "Support request", commands), c.opened);
    ASSERT_EQ(opened_with.size(), c.opener_calls);
    if (c.opener_calls) {
      // The whole link is a single argument of xdg-open, so nothing in it is split at blanks.
      EXPECT_EQ(opened_with[0], (platform::Command{"xdg-open", {"mailto:help@x.test?subject=Support%20request"}}));
    }
  }
  // These three start real processes: a program that does not exist, one that exits with 0 and one
  // that exits with another code. Success needs both a start and exit code 0.
  EXPECT_FALSE(platform::run_command_silently({"/nonexistent/quarnel-mailer", {}}));
  EXPECT_TRUE(platform::run_command_silently({"true", {}}));
  EXPECT_FALSE(platform::run_command_silently({"false", {}}));
}

// The subject the dialog asks for is the mail's subject, in the window's
// language; the link carries it percent-encoded, bytes of UTF-8 and signs alike.
TEST(SupportMail, TheSubjectFollowsTheLanguageAndIsEncodedWhole) {
  ASSERT_TRUE(apply_locale("ja"));
  EXPECT_EQ(support_subject(), "サポート依頼");
  {
    // The inner block destroys this dialog before the language changes back.
    std::unique_ptr<ui::KitDialog> dialog(render_support_dialog({}, ui::UiPalette{}));
    const QString body = dialog->findChild<QLabel*>(QStringLiteral("support-body"))->text();
    EXPECT_TRUE(body.contains(QStringLiteral("サポート依頼"))) << body.toStdString();
    // The body must not mix languages: finding the English subject here would mean that part of
    // the text ignored the chosen locale.
    EXPECT_FALSE(body.contains(QStringLiteral("Support request"))) << body.toStdString();
  }
  // Also puts English back for the tests that follow.
  ASSERT_TRUE(apply_locale("en"));
  EXPECT_EQ(support_subject(), "Support request");
  // Each byte of the UTF-8 text becomes one escape: six Japanese characters of three bytes give 18
  // of them. In a link & would start another field and # a fragment, so both must be escaped,
  // while letters, digits and - . _ ~ stay as they are.
  const struct {
    const char* subject;
    const char* link;
  } cases[] = {
      {"サポート依頼", "mailto:help@x.test?subject=%E3%82%B5%E3%83%9D%E3%83%BC%E3%83%88%E4%BE%9D%E9%A0%BC"},
      {"Q&A #2?", "mailto:help@x.test?subject=Q%26A%20%232%3F"},
      {"Demande d’assistance", "mailto:help@x.test?subject=Demande%20d%E2%80%99assistance"},
      {"a-b.c_d~e", "mailto:help@x.test?subject=a-b.c_d~e"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::support_mail_link("help@x.test", c.subject), c.link) << c.subject;
}

TEST(SupportDialog, CopyingPutsTheAddressOnTheClipboardAndStaysOpen) {
  QStringList toasts;
  std::unique_ptr<ui::KitDialog> dialog(render_support_dialog([&](const QString& t) { toasts << t; }, ui::UiPalette{}));
  EXPECT_EQ(footer_ids(*dialog), (QStringList{"support-close", "support-copy"}));
  EXPECT_TRUE(dialog->findChild<QLabel*>(QStringLiteral("support-body"))->text().contains(
      QString::fromStdString(support_address())));
  // Shown first, as the last check on isVisible() would otherwise fail for a dialog that was not
  // open at all.
  dialog->show();
  dialog->footer_buttons()[1]->click();
  // The second click shows that the button keeps working: each click gives a toast of its own.
  dialog->footer_buttons()[1]->click();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), support_address());
  EXPECT_EQ(toasts, (QStringList{QStringLiteral("Address copied to clipboard"), QStringLiteral("Address copied to clipboard")}));
  EXPECT_TRUE(dialog->isVisible());
}

// Records the toasts a dialog raises, in order, in place of showing them.
struct Toasts {
  std::vector<std::pair<ui::ToastKind, QString>> shown;
  ToastSink sink() {
    // The sink points back at this object, so the object must stay in place and outlive every
    // dialog that holds the sink.
    return [this](ui::ToastKind k, const QString& t) { shown.emplace_back(k, t); };
  }
};

TEST(ProfileDialogs, LoadListsRowsAndBuiltInOnesCannotBeDeleted) {
  Toasts toasts;
  QObject root;
  ProfileDialogContext context{std::make_shared<demo::DemoBackend>(), &root, {}, toasts.sink()};
  // An empty list gives a note in place of the list widget, and no buttons at all.
  std::unique_ptr<ui::KitDialog> empty(render_load_profile_dialog({}, context, ui::UiPalette{}));
  EXPECT_NE(empty->findChild<QLabel*>(QStringLiteral("lp-empty")), nullptr);
  EXPECT_EQ(empty->findChildren<QPushButton*>().size(), 0);
  EXPECT_EQ(empty->findChild<QWidget*>(QStringLiteral("lp-list")), nullptr);
  std::unique_ptr<ui::KitDialog> dialog(
      render_load_profile_dialog({"Quick audit", "LARGE SITE", "mine", "mine"}, context, ui::UiPalette{}));
  // Delete buttons keep the number of their row: rows 0 and 1 are built in and have none, so the
  // first one is lp-del-2 and not lp-del-0.
  for (const char* id : {"lp-load-0", "lp-load-1", "lp-load-2", "lp-load-3", "lp-del-2", "lp-del-3"}) {
    EXPECT_NE(dialog->findChild<QPushButton*>(QString::fromLatin1(id)), nullptr) << id;
  }
  EXPECT_EQ(dialog->findChild<QPushButton*>(QStringLiteral("lp-del-0")), nullptr);
  EXPECT_EQ(dialog->findChild<QPushButton*>(QStringLiteral("lp-del-1")), nullptr);
  EXPECT_EQ(dialog->findChildren<QLabel*>(QStringLiteral("lp-builtin")).size(), 2);
  EXPECT_EQ(dialog->findChild<QPushButton*>(QStringLiteral("lp-del-2"))->toolTip(), QStringLiteral("Delete"));
  dialog->show();
  // The demo backend keeps no profiles: loading fails and the dialog stays.
  dialog->findChild<QPushButton*>(QStringLiteral("lp-load-2"))->click();
  ASSERT_EQ(toasts.shown.size(), 1u);
  EXPECT_EQ(toasts.shown[0].first, ui::ToastKind::Error);
  // Just the start is compared, since the reason after the colon comes from the backend.
  EXPECT_TRUE(toasts.shown[0].second.startsWith(QStringLiteral("Could not load profile: ")));
  EXPECT_TRUE(dialog->isVisible());
  dialog->findChild<QPushButton*>(QStringLiteral("lp-del-3"))->click();
  ASSERT_EQ(toasts.shown.size(), 2u);
  EXPECT_EQ(toasts.shown[1].first, ui::ToastKind::Success);
  // A deletion that succeeds closes the dialog, unlike the failed load above.
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

TEST(ProfileDialogs, SaveTrimsTheNameAndShowsTheBackendsRefusal) {
  Toasts toasts;
  ProfileDialogContext context{std::make_shared<demo::DemoBackend>(), nullptr, {}, toasts.sink()};
  std::unique_ptr<ui::KitDialog> dialog(render_save_profile_dialog(core::CrawlConfig{}, context, ui::UiPalette{}));
  EXPECT_EQ(footer_ids(*dialog), (QStringList{"sp-cancel", "sp-save"}));
  auto* input = dialog->findChild<QLineEdit*>(QStringLiteral("sp-name"));
  // The field starts with a name already filled in, so the placeholder appears only once it is
  // emptied.
  EXPECT_EQ(input->text(), QStringLiteral("default"));
  EXPECT_EQ(input->placeholderText(), QStringLiteral("Profile name"));
  dialog->show();
  input->setText(QStringLiteral("  weekly  "));
  dialog->footer_buttons()[1]->click();
  ASSERT_EQ(toasts.shown.size(), 1u);
  EXPECT_EQ(toasts.shown[0].first, ui::ToastKind::Error);
  EXPECT_TRUE(toasts.shown[0].second.startsWith(QStringLiteral("Could not save profile: ")));
  EXPECT_TRUE(dialog->isVisible());
  // A refusal leaves the field as it was typed, outer blanks included, so the user can correct it
  // and try again.
  EXPECT_EQ(input->text(), QStringLiteral("  weekly  "));
}

}  // namespace
}  // namespace quarnel::app

namespace quarnel::app {
namespace {

std::set<std::string> catalogue_keys() {
  // A file that cannot be opened gives an empty set without an error here; the caller's check on
  // the number of keys catches it.
  std::ifstream in(std::string(QUARNEL_LOCALES_DIR) + "/keys.txt");
  std::set<std::string> keys;
  for (std::string line; std::getline(in, line);) keys.insert(line);
  return keys;
}

std::vector<QString> visible_texts(const QWidget& root) {
  // The title is taken by itself, because findChildren returns the widgets below the root but not
  // the root.
  std::vector<QString> out{root.windowTitle()};
  for (auto* w : root.findChildren<QWidget*>()) {
    // qobject_cast gives null for other kinds of widget, so each line picks out its own kind. One
    // widget can add several texts, such as a button with a label and a tooltip.
    if (auto* label = qobject_cast<QLabel*>(w)) out.push_back(label->text());
    if (auto* button = qobject_cast<QAbstractButton*>(w)) out.push_back(button->text());
    if (!w->toolTip().isEmpty()) out.push_back(w->toolTip());
    if (auto* edit = qobject_cast<QLineEdit*>(w)) out.push_back(edit->placeholderText());
  }
  return out;
}

TEST(DialogTexts, EveryVisibleTextIsAKeyInTheKeysLocale) {
  const std::string previous = current_locale();
  // In this locale a translated text comes out as its own key. A text that is neither a catalogue
  // key nor in the fixed list was therefore put on screen without translation.
  ASSERT_TRUE(set_current_locale("xx-keys"));
  const std::set<std::string> keys = catalogue_keys();
  // Guards against a missing or cut-off list, which would make the failures below misleading.
  ASSERT_GT(keys.size(), 3000u);
  // Texts that are the same in every language by design.
  std::set<QString> fixed = {QString(), product_version_line(), QString::fromStdString(support_address()),
                             "CSV", "XLSX", "JSON", "NDJSON", "XML", "default", "mine", "Quick audit"};
  // The key combinations come from the function the dialog uses, so a new shortcut needs no entry
  // here.
  for (const auto& group : shortcut_groups("Ctrl")) {
    for (const auto& entry : group.entries) fixed.insert(QString::fromStdString(entry.keys));
  }
  const ui::UiPalette palette;
  ProfileDialogContext context{std::make_shared<demo::DemoBackend>(), nullptr, {}, {}};
  // Declared before the dialogs, because the export dialog is given its address and locals are
  // destroyed in reverse order.
  ExportFormatMemory memory;
  std::vector<std::unique_ptr<QWidget>> dialogs;
  dialogs.emplace_back(new ExportFormatDialog(&memory, {}, palette));
  dialogs.emplace_back(render_about_dialog("mock", {}, palette));
  dialogs.emplace_back(render_shortcuts_dialog("Ctrl", palette));
  dialogs.emplace_back(render_support_dialog({}, palette));
  // Without a backend there is no crawl state to read, so the question falls back to its plain
  // crawl text.
  dialogs.emplace_back(render_quit_confirmation(nullptr, false, {}, palette));
  dialogs.emplace_back(render_new_crawl_confirmation(nullptr, {}, palette));
  dialogs.emplace_back(render_load_profile_dialog({"Quick audit", "mine"}, context, palette));
  // The same form again without profiles, to reach the text of the empty list.
  dialogs.emplace_back(render_load_profile_dialog({}, context, palette));
  dialogs.emplace_back(render_save_profile_dialog(core::CrawlConfig{}, context, palette));
  for (const auto& dialog : dialogs) {
    for (const QString& text : visible_texts(*dialog)) {
      EXPECT_TRUE(fixed.contains(text) || keys.contains(text.toStdString()))
          << dialog->windowTitle().toStdString() << ": " << text.toStdString();
    }
  }
  // Puts the earlier language back, or later tests that compare English words would meet keys.
  set_current_locale(previous);
}

}  // namespace
}  // namespace quarnel::app

namespace quarnel::app {
namespace {

// The notices name the icon set with its licence text, in a file of its own.
TEST(LicenceNotices, WrittenWithTheIconSetsLicence) {
  testing::TempDir dir;
  const auto path = write_licence_notices(dir.path());
  // Stops the test on failure, as the path is dereferenced on the next line.
  ASSERT_TRUE(path) << path.error();
  std::ifstream in(*path);
  // The extra brackets around the first iterator keep the line from being read as the declaration
  // of a function.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("Lucide"), std::string::npos);
  EXPECT_NE(text.find("ISC License"), std::string::npos);
  // The folder must already exist: a missing one gives an error and is not created.
  EXPECT_FALSE(write_licence_notices(dir.path() / "missing" / "folder"));
}

}  // namespace
}  // namespace quarnel::app
