/*
 * Turns the updater's status, the time of its last check and the outcome of a check request into
 * translated text for display. The three public functions are independent of each other and keep
 * nothing between calls. A failure code is looked up only when the state is Failed. Only the check
 * request acts on the updater: it reads the state first, then asks for a check, and returns no
 * text when the check has started.
 */
#include "app/window/update_status_text.h"

#include <ctime>

#include "app/ui/ui_text.h"
#include "app/ui/number_format.h"

namespace quarnel::app {

namespace {

std::string failure_text(const std::string& code) {
  // Codes compare byte for byte; an unknown one shows as it reads.
  if (code == "network") return translate("shell.updates.failure.network").str();
  // Shares no wording with the other failures: its key is the platform one, outside the failure
  // group.
  if (code == "no_build") return translate("shell.updates.unavailable_platform").str();
  if (code == "checksum") return translate("shell.updates.failure.checksum").str();
  if (code == "signature") return translate("shell.updates.failure.signature").str();
  if (code == "invalid_feed") return translate("shell.updates.failure.invalid_feed").str();
  if (code == "download_from_site") return translate("shell.updates.failure.download_from_site").str();
  return code;
}

}  // namespace

std::string update_state_label(const std::optional<UpdateStatus>& status) {
  if (!status) return translate("shell.updates.unavailable_dev").str();
  // No default label: Unavailable breaks out to the text after the switch, the same one a missing
  // status gets.
  switch (status->state) {
    case UpdateState::Idle: return translate("settings.updates.state.idle").str();
    case UpdateState::Checking: return translate("settings.updates.state.checking").str();
    case UpdateState::Downloading: return translate("settings.updates.state.downloading").str();
    case UpdateState::Ready:
      // A missing version becomes empty text, so the sentence shows a gap where the number would
      // stand.
      return ui::tr_str("settings.updates.state.ready", {arg("version", status->version.value_or(""))});
    case UpdateState::Failed: return failure_text(status->failure_reason);
    case UpdateState::Unavailable: break;
  }
  return translate("shell.updates.unavailable_dev").str();
}

std::string last_check_label(std::optional<std::chrono::sys_seconds> last_check) {
  if (!last_check) return translate("shell.updates.never").str();
  const std::time_t seconds = static_cast<std::time_t>(last_check->time_since_epoch().count());
  std::tm local{};
  // Fills the caller's struct, so no static buffer is shared with other threads, and applies the
  // machine's time zone to the UTC count.
  localtime_r(&seconds, &local);
  char buffer[32];
  // Seconds are cut off, not rounded. The result has 16 characters, such as "2026-03-08 00:59",
  // which fits the 32 bytes with its terminator.
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M", &local);
  return ui::format_date_time_text(buffer);
}

std::optional<std::string> check_for_updates_message(UpdaterControl* updater) {
  if (updater == nullptr) return translate("shell.updates.unavailable_dev").str();
  const UpdateState state = updater->state();
  // These states are answered without calling check_now; Idle, Ready and Failed go on to the
  // request.
  if (state == UpdateState::Checking || state == UpdateState::Downloading || state == UpdateState::Unavailable) {
    return translate("shell.updates.check_in_progress").str();
  }
  // The state may change between the read and the request; a refusal reads the same.
  if (!updater->check_now()) return translate("shell.updates.check_in_progress").str();
  return std::nullopt;
}

}  // namespace quarnel::app
