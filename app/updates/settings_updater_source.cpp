/*
 * Builds the settings section's reading from whichever updater the handle holds at the moment of
 * the call, and passes the automatic switch on to it.
 */
#include "app/updates/settings_updater_source.h"

#include "app/updates/app_updater.h"

namespace quarnel::app {

screens::UpdaterReading SettingsUpdaterSource::read() const {
  screens::UpdaterReading reading;
  AppUpdater* updater = updater_handle();
  if (updater == nullptr) {
    reading.status.state = UpdateState::Unavailable;
    return reading;
  }
  // Three reads, each under the updater's lock for its own length only.
  reading.status = updater->status();
  reading.release_notes = reading.status.notes;
  reading.automatic = updater->auto_check();
  const UpdateState state = updater->state();
  // The same three states that updater_availability reports as ready.
  reading.can_check_now = state == UpdateState::Idle || state == UpdateState::Ready || state == UpdateState::Failed;
  reading.feed_address = updater->feed_url();
  return reading;
}

std::optional<std::string> SettingsUpdaterSource::set_auto(bool on) {
  if (AppUpdater* updater = updater_handle()) return updater->set_auto(on);
  // Without an updater the answer looks like a successful save: no text.
  return std::nullopt;
}

}  // namespace quarnel::app
