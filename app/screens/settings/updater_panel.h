// What the about section reads of the program's updater each time it is
// drawn, and the two things it asks of it. The updater's owner installs the
// source once it runs; without one the section shows the no-updater state.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/window/update_status_text.h"

namespace quarnel::app::screens {

struct UpdaterReading {
  UpdateStatus status;
  std::optional<std::string> release_notes;
  bool automatic = false;
  // The phase is Idle, Ready or Failed.
  bool can_check_now = false;
  std::string feed_address;
};

class UpdaterPanelSource {
 public:
  virtual ~UpdaterPanelSource() = default;
  // Each read takes the updater's lock for its own length only.
  virtual UpdaterReading read() const = 0;
  // Stores, persists and announces the flag only when it changes; a flag
  // that cannot be saved is not kept and its text is the answer.
  virtual std::optional<std::string> set_auto(bool on) = 0;
};

// Set on the UI thread; none means no updater runs.
void set_updater_panel_source(std::shared_ptr<UpdaterPanelSource> source);
std::shared_ptr<UpdaterPanelSource> updater_panel_source();

}  // namespace quarnel::app::screens
