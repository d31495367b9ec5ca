// What the settings screen's updates section reads of the program's
// updater: the handle the window opening set, read anew on every paint, so a
// later handle (the screenshot mode stages several) is what it shows. With
// no updater the reading is the unavailable state.
#pragma once

#include "app/screens/settings/updater_panel.h"

namespace quarnel::app {

class SettingsUpdaterSource final : public screens::UpdaterPanelSource {
 public:
  screens::UpdaterReading read() const override;
  std::optional<std::string> set_auto(bool on) override;
};

}  // namespace quarnel::app
