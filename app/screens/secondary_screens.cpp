/*
 * Gives the root one builder for each secondary screen, together with the ScreenContext through
 * which a screen reaches the backend and the window. No screen is created here: when a builder
 * runs, it makes its screen from its own copy of the context and hands it to set_screen_view, in
 * all cases but the list with a callback that reloads or refreshes the screen.
 */
#include "app/screens/secondary_screens.h"

#include <QPointer>

#include "app/window/root_view.h"
#include "app/screens/compare/compare_screen.h"
#include "app/screens/history/history_screen.h"
#include "app/screens/list/list_screen.h"
#include "app/screens/plugins/plugins_screen.h"
#include "app/screens/serp/serp_screen.h"
#include "app/screens/visualise/visualise_screen.h"

namespace quarnel::app::screens {

void install_secondary_screens(QuarnelApp& root) {
  // A QPointer goes null when its QObject is destroyed, so the callbacks below, copied into the
  // screens, do nothing after that instead of using a dangling pointer.
  QPointer<QuarnelApp> weak(&root);
  ScreenContext context;
  context.backend = root.backend();
  context.notify = [weak](ui::ToastKind kind, const std::string& text) {
    if (weak) weak->push_toast(kind, text);
  };
  context.dispatch = [weak](Action action) {
    if (weak) weak->dispatch(action);
  };
  // With the window gone, neither go nor kept is called from here, so a caller must not count on
  // getting an answer.
  context.before_replacing_crawl = [weak](ReplaceCrawl what, std::function<void(bool)> go,
                                          std::function<void()> kept) {
    if (weak) weak->before_replacing_crawl(what, std::move(go), std::move(kept));
  };
  // Each is built the first time it is shown or asked for.
  QuarnelApp* app = &root;
  // The list is registered without an on-show callback, unlike the others.
  root.set_screen_builder(Screen::List, [app, context] { app->set_screen_view(Screen::List, new ListScreen(context)); });
  root.set_screen_builder(Screen::Serp, [app, context] {
    auto* serp = new SerpScreen(context);
    app->set_screen_view(Screen::Serp, serp, [serp] { serp->reload_crawled_pages(); });
  });
  root.set_screen_builder(Screen::Compare, [app, context] {
    auto* compare = new CompareScreen(context);
    app->set_screen_view(Screen::Compare, compare, [compare] { compare->reload(); });
  });
  root.set_screen_builder(Screen::Visualise, [app, context] {
    auto* visualise = new VisualiseScreen(context);
    app->set_screen_view(Screen::Visualise, visualise, [visualise] { visualise->reload(); });
  });
  root.set_screen_builder(Screen::History, [app, context] {
    auto* history = new HistoryScreen(context);
    app->set_screen_view(Screen::History, history, [history] { history->reload(); });
  });
  root.set_screen_builder(Screen::Plugins, [app, context] {
    auto* plugins = new PluginsScreen(context);
    app->set_screen_view(Screen::Plugins, plugins, [plugins] { plugins->refresh(); });
  });
}

}  // namespace quarnel::app::screens
