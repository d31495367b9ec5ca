/*
 * Holds one source for the whole process; setting another drops this reference, while a caller's
 * copy keeps its source alive.
 */
#include "app/screens/settings/updater_panel.h"

namespace quarnel::app::screens {
namespace {

std::shared_ptr<UpdaterPanelSource>& installed() {
  static std::shared_ptr<UpdaterPanelSource> source;
  return source;
}

}  // namespace

void set_updater_panel_source(std::shared_ptr<UpdaterPanelSource> source) { installed() = std::move(source); }
std::shared_ptr<UpdaterPanelSource> updater_panel_source() { return installed(); }

}  // namespace quarnel::app::screens
