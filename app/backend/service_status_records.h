// The state of the managed browser and of the background scheduler's
// autostart entry, as the settings screen shows them.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "service/schedules/background_service.h"

namespace quarnel::app {

namespace browser_status {
struct NotInstalled {
  friend bool operator==(const NotInstalled&, const NotInstalled&) = default;
};
struct Installing {
  std::uint8_t percent = 0;  // 0 to 100
  friend bool operator==(const Installing&, const Installing&) = default;
};
struct Ready {
  std::string version;
  std::string path;
  friend bool operator==(const Ready&, const Ready&) = default;
};
struct Failed {
  std::string message;  // of the last installation
  friend bool operator==(const Failed&, const Failed&) = default;
};
}  // namespace browser_status
using BrowserStatus = std::variant<browser_status::NotInstalled, browser_status::Installing,
                                   browser_status::Ready, browser_status::Failed>;

// The service's status with its paths as text.
struct BackgroundServiceStatus {
  std::string program;
  std::string registered_in;
  std::string log;
  bool installed = false;
  bool running = false;
  service::AutostartKind platform = service::AutostartKind::SystemdUserUnit;
  friend bool operator==(const BackgroundServiceStatus&, const BackgroundServiceStatus&) = default;
};

}  // namespace quarnel::app
