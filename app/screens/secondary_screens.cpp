#include "app/screens/secondary_screens.h"

#include <QPointer>

#include "app/root_view.h"
#include "app/screens/compare/compare_screen.h"
#include "app/screens/history/history_screen.h"
#include "app/screens/list/list_screen.h"
#include "app/screens/plugins/plugins_screen.h"
#include "app/screens/serp/serp_screen.h"
#include "app/screens/visualise/visualise_screen.h"

namespace quarnel::app::screens {

void install_secondary_screens(QuarnelApp& root) {
  QPointer<QuarnelApp> weak(&root);
  ScreenContext context;
  context.backend = root.backend();
  context.notify = [weak](ui::ToastKind kind, const std::string& text) {
    if (weak) weak->push_toast(kind, text);
  };
  context.dispatch = [weak](Action action) {
    if (weak) weak->dispatch(action);
  };
  auto* list = new ListScreen(context);
  root.set_screen_view(Screen::List, list);
  auto* serp = new SerpScreen(context);
  root.set_screen_view(Screen::Serp, serp, [serp] { serp->reload_crawled_pages(); });
  auto* compare = new CompareScreen(context);
  root.set_screen_view(Screen::Compare, compare, [compare] { compare->reload(); });
  auto* visualise = new VisualiseScreen(context);
  root.set_screen_view(Screen::Visualise, visualise, [visualise] { visualise->reload(); });
  auto* history = new HistoryScreen(context);
  root.set_screen_view(Screen::History, history, [history] { history->reload(); });
  auto* plugins = new PluginsScreen(context);
  root.set_screen_view(Screen::Plugins, plugins, [plugins] { plugins->refresh(); });
}

}  // namespace quarnel::app::screens
