/*
 * Keeps one process-wide updater behind a mutex and turns the updater library's types into the
 * ones the window reads. set_updater_handle stores an updater or the reason there is none; the
 * queries further down fetch a raw pointer through updater_handle and call the updater after the
 * handle's mutex is released. Behind that pointer stands either a wrapper that forwards to a
 * running updater::Updater or a stand-alone object that answers from a fixed status. Until the
 * handle is set, it reads as absent with not_installed.
 */
#include "app/updates/app_updater.h"

#include <mutex>

#include "app/backend/service/service_error_text.h"
#include "app/i18n/translate.h"
#include "core/config/crawl_config.h"
#include "updater/build_settings.h"

namespace quarnel::app {
namespace {

// A phase outside the listed ones leaves the switch and becomes Unavailable, which
// updater_availability counts as busy.
UpdateState state_of(const updater::UpdateState& state) {
  using P = updater::UpdatePhase;
  switch (state.phase) {
    case P::idle: return UpdateState::Idle;
    case P::checking: return UpdateState::Checking;
    case P::downloading: return UpdateState::Downloading;
    case P::ready: return UpdateState::Ready;
    case P::failed: return UpdateState::Failed;
  }
  return UpdateState::Unavailable;
}

class RealUpdater final : public AppUpdater {
 public:
  explicit RealUpdater(std::shared_ptr<updater::Updater> updater) : updater_(std::move(updater)) {}
  UpdateState state() const override { return state_of(updater_->update_status().state); }
  bool check_now() override { return updater_->check_now(); }
  UpdateStatus status() const override {
    // One snapshot fills every field, so state, version and notes describe the same moment;
    // separate calls could mix two.
    const updater::UpdateStatus s = updater_->update_status();
    UpdateStatus out;
    out.state = state_of(s.state);
    out.failure_reason = s.failure.value_or("");
    if (s.available) {
      out.version = s.available->version;
      out.notes = s.available->notes;
    }
    out.last_check = s.last_check;
    out.auto_check = s.auto_check;
    return out;
  }
  bool auto_check() const override { return updater_->auto_check(); }
  std::optional<std::string> set_auto(bool value) override {
    const std::error_code saved = updater_->set_auto(value);
    // An error_code converts to true when it holds an error, so false here means the setting was
    // saved.
    if (!saved) return std::nullopt;
    return settings_file_not_saved_text(updater_->state_file(), saved);
  }
  bool apply_staged_update() override { return updater_->apply_staged_update(); }
  void set_listener(std::function<void()> listener) override { updater_->set_listener(std::move(listener)); }
  std::string feed_url() const override { return updater_->feed_url(); }

 private:
  std::shared_ptr<updater::Updater> updater_;
};

class StagedUpdater final : public AppUpdater {
 public:
  StagedUpdater(UpdateStatus status, std::string feed_url) : status_(std::move(status)), feed_(std::move(feed_url)) {}
  UpdateState state() const override { return status_.state; }
  // Reports a started check but leaves status_ alone, so the staged state never moves on.
  bool check_now() override { return true; }
  UpdateStatus status() const override { return status_; }
  bool auto_check() const override { return status_.auto_check; }
  std::optional<std::string> set_auto(bool value) override {
    status_.auto_check = value;
    return std::nullopt;
  }
  bool apply_staged_update() override { return false; }
  // The listener is dropped; no change is announced, not even one made through set_auto.
  void set_listener(std::function<void()>) override {}
  std::string feed_url() const override { return feed_; }

 private:
  UpdateStatus status_;
  std::string feed_;
};

struct Handle {
  std::mutex mutex;
  std::shared_ptr<AppUpdater> updater;
  std::optional<updater::UpdaterAbsence> absence = updater::UpdaterAbsence::not_installed;
};
Handle& handle() {
  static Handle h;
  return h;
}

}  // namespace

std::shared_ptr<AppUpdater> wrap_updater(std::shared_ptr<updater::Updater> updater) {
  // Passing null through lets RealUpdater use updater_ without a check and lets the handle treat
  // the result as absence.
  if (!updater) return nullptr;
  return std::make_shared<RealUpdater>(std::move(updater));
}

std::shared_ptr<AppUpdater> staged_updater(UpdateStatus status, std::string feed_url) {
  return std::make_shared<StagedUpdater>(std::move(status), std::move(feed_url));
}

void set_updater_handle(std::shared_ptr<AppUpdater> updater, std::optional<updater::UpdaterAbsence> absence) {
  std::lock_guard lock(handle().mutex);
  handle().updater = std::move(updater);
  // Tests the member because the parameter has just been moved from. A present updater clears the
  // reason whatever the caller passed, so the two are never both set.
  handle().absence = handle().updater ? std::nullopt : absence;
}

// The lock covers only the pointer read. The result owns nothing: it is valid while the handle or
// another shared_ptr keeps the object, so don't store it across a set_updater_handle call.
AppUpdater* updater_handle() {
  std::lock_guard lock(handle().mutex);
  return handle().updater.get();
}

std::optional<updater::UpdaterAbsence> updater_absence() {
  std::lock_guard lock(handle().mutex);
  return handle().absence;
}

updater::StartedUpdater start_app_updater(const std::string& data_dir) {
  updater::UpdaterSettings settings;
  settings.data_dir = data_dir;
  settings.feed_url = std::string(updater::built_in_feed_url());
  settings.key_text = std::string(updater::built_in_update_key());
  settings.running_version = core::program_version();
  return updater::start_updater(std::move(settings));
}

std::string updater_absence_text(std::optional<updater::UpdaterAbsence> absence) {
  // A build without a feed says so; every other absence is the dev copy's.
  if (absence == updater::UpdaterAbsence::feed_not_configured) return translate("shell.updates.no_feed").str();
  // An empty optional also ends here, as it compares unequal to a reason.
  return translate("shell.updates.unavailable_dev").str();
}

UpdaterAvailability updater_availability() {
  AppUpdater* updater = updater_handle();
  if (updater == nullptr) return UpdaterAvailability::absent;
  const UpdateState state = updater->state();
  const bool busy = state == UpdateState::Checking || state == UpdateState::Downloading ||
                    state == UpdateState::Unavailable;
  // Idle, Ready and Failed count as ready, the same three states in which
  // SettingsUpdaterSource::read allows a check; keep both in step.
  return busy ? UpdaterAvailability::busy : UpdaterAvailability::ready;
}

std::optional<std::string> staged_update_version() {
  AppUpdater* updater = updater_handle();
  if (updater == nullptr) return std::nullopt;
  const UpdateStatus status = updater->status();
  if (status.state != UpdateState::Ready) return std::nullopt;
  // An empty string still means an update is staged; only nullopt means there is none.
  return status.version.value_or("");
}

bool apply_ready_update() {
  AppUpdater* updater = updater_handle();
  return updater != nullptr && updater->apply_staged_update();
}

}  // namespace quarnel::app
