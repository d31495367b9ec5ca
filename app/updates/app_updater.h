// The updater as the window reaches it: the application-wide handle that
// the window opening sets once (an updater, or why there is none), the
// status the views read, and the few requests they make. The real updater
// is wrapped; the screenshot mode stages a fixed one.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/window/menu_bar.h"
#include "app/window/update_status_text.h"
#include "updater/updater.h"

namespace quarnel::app {

class AppUpdater : public UpdaterControl {
 public:
  virtual UpdateStatus status() const = 0;
  // The automatic flag alone, read under the updater's lock.
  virtual bool auto_check() const = 0;
  // The text of a change that could not be saved (and is not kept).
  virtual std::optional<std::string> set_auto(bool value) = 0;
  // True when the staged installer was started; the program must end now.
  virtual bool apply_staged_update() = 0;
  // Called on any thread after a visible change.
  virtual void set_listener(std::function<void()> listener) = 0;
  virtual std::string feed_url() const = 0;
};

std::shared_ptr<AppUpdater> wrap_updater(std::shared_ptr<updater::Updater> updater);
// An updater that only shows `status` (and says yes to a check): the
// screenshot mode's way to stage each update state.
std::shared_ptr<AppUpdater> staged_updater(UpdateStatus status, std::string feed_url);

// Set by the window opening, also when there is no updater.
void set_updater_handle(std::shared_ptr<AppUpdater> updater, std::optional<updater::UpdaterAbsence> absence);
AppUpdater* updater_handle();
std::optional<updater::UpdaterAbsence> updater_absence();

// Starts the updater of this build (its feed and key) on the data directory.
updater::StartedUpdater start_app_updater(const std::string& data_dir);
// Why there is no updater, as the settings and the start-up line say it.
std::string updater_absence_text(std::optional<updater::UpdaterAbsence> absence);

// What the menu's check entry follows: absent, busy (checking, downloading,
// unavailable) or ready.
UpdaterAvailability updater_availability();
// The version of a staged update, while the updater is ready.
std::optional<std::string> staged_update_version();
// Applies the staged installer when the updater is ready; true when it runs.
bool apply_ready_update();

}  // namespace quarnel::app
