// The root view's menus and its action dispatch: what each menu entry, key
// stroke and toolbar action does once the frame is built.
#include "app/window/root_view.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QKeyEvent>
#include <QTimer>
#include <QLineEdit>
#include <QMenu>
#include <QTextEdit>
#include <QUrl>
#include <variant>

#include "app/dialogs/confirmation_dialogs.h"
#include "app/dialogs/profile_dialogs.h"
#include "app/dialogs/support_dialog.h"
#include "app/i18n/translate.h"
#include "app/platform/mail_opener.h"
#include "app/screens/ai_pages/ai_pages_screen.h"
#include "app/screens/crawl/crawl_screen.h"
#include "app/screens/crawl/crawl_screen_view.h"
#include "app/screens/visualise/visualise_screen.h"
#include "app/screens/crawl/imports/data_import.h"
#include "app/screens/crawl/imports/log_import.h"
#include "app/screens/settings/settings_screen.h"
#include "app/ui/background_executor.h"
#include "app/ui/ui_text.h"
#include "app/updates/app_updater.h"
#include "app/window/theme.h"
#include "app/window/window_tasks.h"


namespace quarnel::app {
namespace {

std::string text_for(std::string_view key, TextArgs args = {}) { return translate(key, std::nullopt, args).str(); }
QString q(const std::string& text) { return QString::fromStdString(text); }

bool in_range(Action action, Action first, Action last) {
  return static_cast<int>(action) >= static_cast<int>(first) && static_cast<int>(action) <= static_cast<int>(last);
}

}  // namespace

namespace {

// Left and Right on a title's popup move to the neighbouring title, as in a
// menu bar; inside a submenu they keep opening and closing it.
class MenuStepper : public QObject {
 public:
  MenuStepper(QMenu* popup, std::function<void(int step)> step) : QObject(popup), popup_(popup), step_(std::move(step)) {
    popup->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != popup_ || event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    const QAction* active = popup_->activeAction();
    const bool opens_submenu = active != nullptr && active->menu() != nullptr;
    if (key != Qt::Key_Left && !(key == Qt::Key_Right && !opens_submenu)) return false;
    const int step = key == Qt::Key_Left ? -1 : 1;
    popup_->close();
    step_(step);
    return true;
  }

 private:
  QMenu* popup_;
  std::function<void(int)> step_;
};

}  // namespace

void QuarnelApp::open_menu(std::size_t index) {
  if (index >= menu_buttons_.size()) return;
  auto* popup = new QMenu(this);
  popup->setObjectName(q("menu-popup" + std::to_string(index)));
  popup->setAttribute(Qt::WA_DeleteOnClose);
  popup->setMinimumWidth(240);
  build_context_menu(popup, menu_bar_state(), {index});
  const std::size_t count = menu_buttons_.size();
  new MenuStepper(popup, [this, index, count](int step) {
    // Opened after the closing popup has let go of the keyboard.
    const std::size_t next = step > 0 ? (index + 1) % count : (index + count - 1) % count;
    QTimer::singleShot(0, this, [this, next] { open_menu(next); });
  });
  popup->popup(menu_buttons_[index]->mapToGlobal(QPoint(0, menu_buttons_[index]->height())));
  // Opened from the keyboard, the first entry is the one Enter chooses.
  if (!popup->actions().isEmpty()) popup->setActiveAction(popup->actions().front());
}

void QuarnelApp::open_menu_bar() { open_menu(0); }

bool QuarnelApp::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::MouseButtonPress &&
      type != QEvent::ShortcutOverride) {
    return false;
  }
  auto* widget = qobject_cast<QWidget*>(watched);
  if (widget == nullptr || widget->window() != window()) return false;
  if (type == QEvent::MouseButtonPress) {
    // A click while Alt is held: the titles lose their underlines.
    if (alt_held_) show_title_mnemonics(false);
    alt_alone_ = false;
    return false;
  }
  const auto* key = static_cast<QKeyEvent*>(event);
  // A key that a binding takes (Ctrl+Alt+R) never arrives as a press: its
  // override question is all that comes, and Alt is then no longer alone.
  if (type == QEvent::ShortcutOverride) {
    if (key->key() != Qt::Key_Alt) alt_alone_ = false;
    return false;
  }
  // Alt with Ctrl, Shift or Meta held is part of a chord, never a menu key.
  const bool only_alt = (key->modifiers() & ~(Qt::AltModifier | Qt::KeypadModifier)) == Qt::NoModifier;
  // Alt up, wherever the keyboard is: the titles lose their underlines.
  if (alt_held_ && type == QEvent::KeyRelease && key->key() == Qt::Key_Alt) show_title_mnemonics(false);
  // A popup or a dialog has the keyboard: its own keys.
  if (QApplication::activePopupWidget() != nullptr || QApplication::activeModalWidget() != nullptr) {
    alt_alone_ = false;
    return false;
  }
  if (type == QEvent::KeyPress) {
    if (key->key() == Qt::Key_F10 && key->modifiers() == Qt::NoModifier) {
      alt_alone_ = false;
      open_menu_bar();
      return true;
    }
    if (key->key() == Qt::Key_Alt && only_alt && !alt_held_) show_title_mnemonics(true);
    // Alt and a title's letter open that title's menu.
    if (key->modifiers() == Qt::AltModifier && key->key() >= Qt::Key_A && key->key() <= Qt::Key_Z) {
      const char letter = static_cast<char>('A' + (key->key() - Qt::Key_A));
      for (std::size_t i = 0; i < title_mnemonics_.size(); ++i) {
        if (title_mnemonics_[i].letter != letter) continue;
        alt_alone_ = false;
        show_title_mnemonics(false);
        open_menu(i);
        return true;
      }
    }
    // The same press may pass here once per parent it bubbles to.
    if (!key->isAutoRepeat()) alt_alone_ = key->key() == Qt::Key_Alt && only_alt;
    return false;
  }
  if (key->key() == Qt::Key_Alt && alt_alone_ && only_alt) {
    alt_alone_ = false;
    open_menu_bar();
    return true;
  }
  return false;
}

QMenu* QuarnelApp::open_menu_popup() const {
  for (QMenu* popup : findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (popup->isVisible()) return popup;
  }
  return nullptr;
}

void QuarnelApp::build_context_menu(QMenu* popup, const MenuBarState& state, const std::vector<std::size_t>& path) {
  const std::vector<Menu> model = build_menu_bar(state);
  const Menu* menu = &model.at(path.front());
  for (std::size_t i = 1; i < path.size(); ++i) {
    if (const auto* sub = std::get_if<MenuSubmenu>(&menu->entries.at(path[i]))) menu = &sub->get();
  }
  for (std::size_t i = 0; i < menu->entries.size(); ++i) {
    const MenuEntry& entry = menu->entries[i];
    if (std::holds_alternative<MenuSeparator>(entry)) {
      popup->addSeparator();  // QMenu collapses leading and doubled separators
    } else if (const auto* sub = std::get_if<MenuSubmenu>(&entry)) {
      auto* child = new QMenu(ui::menu_text(sub->get().title), popup);
      std::vector<std::size_t> deeper = path;
      deeper.push_back(i);
      build_context_menu(child, state, deeper);
      popup->addMenu(child);
    } else {
      const auto& command = std::get<MenuCommand>(entry);
      // The text after the tab is the menu's shortcut column; the binding
      // itself stays the window's, so the popup adds no second shortcut.
      QString text = ui::menu_text(command.label);
      if (const std::optional<std::string> keys = menu_key_text(command)) text += QLatin1Char('\t') + q(*keys);
      QAction* item = popup->addAction(text);
      item->setCheckable(command.ticked);
      item->setChecked(command.ticked);
      item->setEnabled(!command.disabled);
      const std::optional<Action> action = command.action;
      const EditRole role = command.role;
      connect(item, &QAction::triggered, this, [this, action, role] {
        if (action) {
          dispatch(*action);
          return;
        }
        QWidget* focused = QApplication::focusWidget();
        if (auto* line = qobject_cast<QLineEdit*>(focused)) {
          switch (role) {
            case EditRole::undo: line->undo(); break;
            case EditRole::redo: line->redo(); break;
            case EditRole::cut: line->cut(); break;
            case EditRole::copy: line->copy(); break;
            case EditRole::paste: line->paste(); break;
            case EditRole::select_all: line->selectAll(); break;
            case EditRole::none: break;
          }
        } else if (auto* text = qobject_cast<QTextEdit*>(focused)) {
          switch (role) {
            case EditRole::undo: text->undo(); break;
            case EditRole::redo: text->redo(); break;
            case EditRole::cut: text->cut(); break;
            case EditRole::copy: text->copy(); break;
            case EditRole::paste: text->paste(); break;
            case EditRole::select_all: text->selectAll(); break;
            case EditRole::none: break;
          }
        }
      });
    }
  }
}

bool QuarnelApp::handles(Action action) const {
  const bool idle_like = !crawl_live();
  switch (action) {
    case Action::StartCrawl: return idle_like;
    case Action::PauseResume: return crawl_state_ == CrawlState::running || crawl_state_ == CrawlState::paused;
    // The keyboard stops an analysing crawl too (its analysis ends, to run
    // again when the crawl is resumed); the toolbar's and the menu's Stop
    // take running and paused.
    case Action::StopCrawl: return !idle_like;
    case Action::NextTab:
    case Action::PrevTab: return current_screen_ == Screen::Crawl || current_screen_ == Screen::AiPages;
    default: return true;
  }
}

bool QuarnelApp::dispatch(Action action) {
  if (!handles(action)) return false;
  using A = Action;
  switch (action) {
    case A::GoCrawl: switch_screen(Screen::Crawl); break;
    case A::GoList: case A::ModeList: switch_screen(Screen::List); break;
    case A::GoSerp: case A::ModeSerp: switch_screen(Screen::Serp); break;
    case A::GoCompare: case A::ModeCompare: switch_screen(Screen::Compare); break;
    case A::GoVisualise: switch_screen(Screen::Visualise); break;
    case A::DirectoryTreeVis:
      // The mode first: showing the screen fetches the graph of its mode.
      if (auto* visualise = dynamic_cast<screens::VisualiseScreen*>(screen_view(Screen::Visualise))) {
        visualise->set_mode_direct(screens::GraphMode::Directories);
      }
      switch_screen(Screen::Visualise);
      break;
    case A::GoDownload: switch_screen(Screen::Download); break;
    case A::GoAiPages: switch_screen(Screen::AiPages); break;
    case A::GoHistory: case A::OpenCrawl: switch_screen(Screen::History); break;
    case A::GoScheduler: switch_screen(Screen::Scheduler); break;
    case A::GoPlugins: switch_screen(Screen::Plugins); break;
    case A::OpenSettings: switch_screen(Screen::Settings); break;
    case A::OpenMcp:
      switch_screen(Screen::Settings);
      settings_screen()->select_section_by_name("mcp");
      break;
    case A::OpenBackgroundService:
      switch_screen(Screen::Settings);
      settings_screen()->select_section_by_name("background");
      break;
    case A::ModeSite:
      switch_screen(Screen::Crawl);
      set_crawl_mode(false);
      break;
    case A::ImportData:
      switch_screen(Screen::Crawl);
      screens::open_data_import(*crawl_screen_, window_ ? window_.data() : static_cast<QWidget*>(this));
      break;
    case A::ImportLogs:
      switch_screen(Screen::Crawl);
      screens::open_log_import(*crawl_screen_, window_ ? window_.data() : static_cast<QWidget*>(this));
      break;
    case A::FocusSearch:
      switch_screen(Screen::Crawl);
      if (!crawl_screen_->show_filter_bar) crawl_screen_->toggle_filter_bar();
      crawl_view_->render();
      crawl_view_->search_field()->setFocus();
      break;
    case A::StartCrawl:
      switch_screen(Screen::Crawl);
      crawl_screen_->url_input = crawl_view_->url_field()->text().toStdString();
      crawl_screen_->start_from_input();
      break;
    case A::NewCrawl: {
      // The crawl's state now: the screen hears of a crawl's end a moment
      // later, and a crawl that has ended asks nothing.
      const CrawlState state = backend_->crawl_state();
      const bool in_progress = crawl_in_progress(state, backend_->crawl_stopped());
      if (in_progress && hooks_.open_new_crawl_dialog) hooks_.open_new_crawl_dialog([this] { new_crawl(); });
      else if (!in_progress) new_crawl();
      break;
    }
    case A::PauseResume:
      if (crawl_screen_->crawl_state == CrawlState::paused) backend_->unpause_crawl();
      else if (crawl_screen_->crawl_state == CrawlState::running) backend_->pause_crawl();
      Q_EMIT crawl_screen_->changed();
      break;
    case A::StopCrawl:
      backend_->stop_crawl();
      Q_EMIT crawl_screen_->changed();
      break;
    case A::NextTab:
    case A::PrevTab:
      if (current_screen_ == Screen::Crawl) crawl_screen_->cycle_tab(action == A::NextTab ? 1 : -1);
      else if (current_screen_ == Screen::AiPages && ai_pages_) {
        action == A::NextTab ? ai_pages_->next_section() : ai_pages_->previous_section();
      }
      break;
    case A::ToggleDetailPanel: crawl_screen_->toggle_detail_panel(); break;
    case A::ToggleRightPanel: crawl_screen_->toggle_right_panel(); break;
    case A::LoadProfile: open_load_profile_dialog(); break;
    case A::SaveProfile: open_save_profile_dialog(); break;
    case A::SaveCrawl: push_toast(ui::ToastKind::Warning, text_for("app.save_crawl.hint")); break;
    case A::OpenRecent0: case A::OpenRecent1: case A::OpenRecent2: case A::OpenRecent3: case A::OpenRecent4:
      open_recent(static_cast<std::size_t>(action) - static_cast<std::size_t>(A::OpenRecent0));
      break;
    case A::ToggleSidebar: toggle_sidebar(); break;
    case A::ToggleTheme: toggle_theme(); break;
    case A::Quit: quit(); break;
    case A::ShowAbout:
      if (hooks_.open_about_dialog) hooks_.open_about_dialog(backend_->backend_kind());
      break;
    case A::ShowShortcuts:
      if (hooks_.open_shortcuts_dialog) hooks_.open_shortcuts_dialog(kModifierLabel);
      break;
    case A::OpenDocs: QDesktopServices::openUrl(QUrl(q(docs_url("")))); break;
    case A::AskSupport:
      // The mail program is tried off the UI thread; the dialog is the fallback.
      ask_support_task([subject = support_subject()] { return platform::open_support_mail(support_address(), subject); },
                       this, [this] { if (hooks_.open_support_dialog) hooks_.open_support_dialog(); },
                       ui::background_executor());
      break;
    case A::BuildCards:
    case A::ExportCards:
    case A::AcceptCardProposal:
    case A::AcceptCardProposals:
    case A::RejectCardProposal:
    case A::CopyTestsPrompt: dispatch_ai_pages_action(action); break;
    case A::CheckForUpdates:
      if (updater_handle() == nullptr) {
        push_toast(ui::ToastKind::Warning, updater_absence_text(updater_absence()));
      } else if (const auto refused = check_for_updates_message(updater_handle())) {
        push_toast(ui::ToastKind::Warning, *refused);
      }
      break;
    case A::MinimizeWindow:
      if (window_) window_->showMinimized();
      break;
    case A::ZoomWindow:
      if (window_) window_->isMaximized() ? window_->showNormal() : window_->showMaximized();
      break;
    // The windowing systems this build runs on hide no application as a
    // whole and give no hold on other programs' windows: hiding minimises
    // this program's windows, showing all brings them back, and hiding the
    // others does nothing.
    case A::HideApp:
      for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && top->isWindow()) top->setWindowState(top->windowState() | Qt::WindowMinimized);
      }
      break;
    case A::HideOthers: break;
    case A::ShowAllApps:
      for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && top->isMinimized()) top->setWindowState(top->windowState() & ~Qt::WindowMinimized);
      }
      break;
    default:
      if (in_range(action, A::BulkInternal, A::SitemapImage) || action == A::ExportView || action == A::ExportAllTabs) {
        if (hooks_.start_export_flow) hooks_.start_export_flow(action);
      } else if (in_range(action, A::ConfigSection0, A::ConfigSection11)) {
        edit_crawl_defaults(static_cast<std::uint8_t>(static_cast<int>(action) - static_cast<int>(A::ConfigSection0)));
      } else if (action == A::OpenConfig) {
        edit_crawl_defaults(0);
      }
      // The rest act on screens that are not built yet.
      break;
  }
  return true;
}

void QuarnelApp::dispatch_ai_pages_action(Action action) {
  // These key-bound actions reach the AI pages screen only while it is shown.
  if (current_screen_ != Screen::AiPages || !ai_pages_) return;
  switch (action) {
    case Action::BuildCards: ai_pages_->build_cards(); break;
    case Action::ExportCards: ai_pages_->open_export_dialog(); break;
    case Action::AcceptCardProposal: ai_pages_->accept_first_proposal(); break;
    case Action::AcceptCardProposals: ai_pages_->accept_all_proposals(); break;
    case Action::RejectCardProposal: ai_pages_->reject_first_proposal(); break;
    case Action::CopyTestsPrompt: ai_pages_->copy_tests_prompt(); break;
    default: break;
  }
}

void QuarnelApp::toggle_sidebar() {
  sidebar_preference_ = sidebar_collapsed_ ? SidebarPreference::expanded : SidebarPreference::collapsed;
  render();
}

void QuarnelApp::toggle_theme() {
  const bool dark = active_theme_is_dark();
  const DesktopSettings as_read = backend_->settings();
  DesktopSettings settings = as_read;
  settings.theme = dark ? ThemeMode::Light : ThemeMode::Dark;
  // Unsaved, the theme stays as the Settings screen and the next start
  // show it; the failure is told as every other settings save tells it.
  if (const Failable<void> saved = backend_->save_settings(settings, as_read); !saved) {
    push_toast(ui::ToastKind::Error, saved.error());
    return;
  }
  apply_theme(settings.theme, settings.custom_theme_path);
  // A settings screen built later reads the saved theme then.
  if (settings_screen_ != nullptr) settings_screen_->reload();
}

void QuarnelApp::open_recent(std::size_t index) {
  const std::vector<std::string> urls = backend_->recent_urls();
  if (index >= urls.size()) return;
  const std::string address = urls[index];
  switch_screen(Screen::Crawl);
  crawl_screen_->url_input = address;
  Q_EMIT crawl_screen_->changed();
}

void QuarnelApp::edit_crawl_defaults(std::uint8_t section) {
  const core::CrawlConfig copy = hooks_.current_crawl_config ? hooks_.current_crawl_config() : crawl_screen_->config;
  if (hooks_.edit_crawl_defaults) hooks_.edit_crawl_defaults(copy, std::min<std::uint8_t>(section, 11));
  switch_screen(Screen::Settings);
}

namespace {

// A crawl that a job still runs or holds paused: one to stop.
bool has_job_to_stop(const Backend& backend) {
  const CrawlState state = backend.crawl_state();
  return (state == CrawlState::running || state == CrawlState::paused) && !backend.crawl_stopped();
}

}  // namespace

void QuarnelApp::before_replacing_crawl(ReplaceCrawl what, std::function<void(bool replaced)> go,
                                        std::function<void()> kept) {
  // The crawl's state now, as New crawl reads it: a crawl that has ended
  // asks nothing.
  if (!crawl_in_progress(backend_->crawl_state(), backend_->crawl_stopped()) || !hooks_.open_replace_crawl_dialog) {
    go(false);
    return;
  }
  QPointer<QuarnelApp> self(this);
  hooks_.open_replace_crawl_dialog(
      what,
      [self, go = std::move(go)] {
        if (!self) return;
        // Read again: the crawl may have ended while the question was open.
        if (has_job_to_stop(*self->backend_)) self->backend_->stop_crawl();
        go(true);
      },
      [self, kept = std::move(kept)] {
        if (self && kept) kept();
      });
}

void QuarnelApp::set_crawl_mode(bool list) {
  if (crawl_screen_->list_mode == list) return;
  before_replacing_crawl(ReplaceCrawl::start, [this, list](bool replaced) {
    // The running crawl keeps its mode: the new mode is the next crawl's.
    if (replaced) clear_for_new_crawl();
    crawl_screen_->list_mode = list;
    Q_EMIT crawl_screen_->changed();
  });
}

void QuarnelApp::new_crawl() {
  // Read again: the crawl may have ended while the question was open.
  if (has_job_to_stop(*backend_)) backend_->stop_crawl();
  clear_for_new_crawl();
}

void QuarnelApp::clear_for_new_crawl() {
  backend_->clear_crawl();
  crawl_screen_->reset_for_new_crawl();
  switch_screen(Screen::Crawl);
  crawl_view_->render();
  crawl_view_->url_field()->setFocus();
}

void QuarnelApp::open_load_profile_dialog() {
  ProfileDialogContext context;
  context.backend = backend_;
  context.root_view = this;
  QPointer<screens::CrawlScreen> screen(crawl_screen_);
  context.apply_config = [screen](const core::CrawlConfig& config) {
    if (!screen) return;
    screen->config = config;
    Q_EMIT screen->changed();
  };
  context.toast = [this](ui::ToastKind kind, const QString& text) { push_toast(kind, text.toStdString()); };
  auto* dialog = render_load_profile_dialog(backend_->list_profiles(), std::move(context), ui_palette(), window_);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
}

void QuarnelApp::open_save_profile_dialog() {
  ProfileDialogContext context;
  context.backend = backend_;
  context.root_view = this;
  context.toast = [this](ui::ToastKind kind, const QString& text) { push_toast(kind, text.toStdString()); };
  auto* dialog = render_save_profile_dialog(crawl_screen_->config, std::move(context), ui_palette(), window_);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
}

void QuarnelApp::quit() {
  const bool exporting = hooks_.exports_running && hooks_.exports_running();
  if (quit_needs_confirmation(crawl_state_, crawl_stopped_, exporting, download_running(*backend_),
                              backend_->settings().confirm_on_quit) &&
      hooks_.open_quit_dialog) {
    // The question's Quit shuts the backend down itself, then leaves.
    hooks_.open_quit_dialog([this] { hooks_.quit_application(); });
    return;
  }
  backend_->shutdown();
  hooks_.quit_application();
}

}  // namespace quarnel::app
