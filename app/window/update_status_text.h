// The texts of the updater's situation: its one-line state, the time of its
// last check, and the answer to a request for a check now.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace quarnel::app {

enum class UpdateState : std::uint8_t { Idle, Checking, Downloading, Ready, Failed, Unavailable };

// What the updater reports; the least the texts read of it.
struct UpdateStatus {
  UpdateState state = UpdateState::Idle;
  // The reason code of a failure ("network", "checksum", ...).
  std::string failure_reason;
  std::optional<std::string> version;
  std::optional<std::chrono::sys_seconds> last_check;
  // The release notes of the available version; automatic checks on.
  std::optional<std::string> notes;
  bool auto_check = false;
};

// The running updater as the window reaches it.
class UpdaterControl {
 public:
  virtual ~UpdaterControl() = default;
  // Read under the updater's lock, which is released before it returns.
  virtual UpdateState state() const = 0;
  // False when a check could not be started.
  virtual bool check_now() = 0;
};

// No status: no updater runs.
std::string update_state_label(const std::optional<UpdateStatus>& status);
// "%Y-%m-%d %H:%M" in the machine's time zone, or the never-checked text.
std::string last_check_label(std::optional<std::chrono::sys_seconds> last_check);
// Starts a check; the text to show as a warning when none was started.
std::optional<std::string> check_for_updates_message(UpdaterControl* updater);

}  // namespace quarnel::app
