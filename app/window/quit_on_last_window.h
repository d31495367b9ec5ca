// The desktop program ends when its last window has closed: the backend is
// shut down first (a running crawl stops, the desktop settings are saved),
// then the UI platform is asked to quit, whatever the shutdown did.
#pragma once

#include <cstddef>
#include <functional>

#include "app/backend/backend.h"

namespace quarnel::app {

class LastWindowQuit {
 public:
  LastWindowQuit(std::function<void()> shutdown, std::function<void()> quit)
      : shutdown_(std::move(shutdown)), quit_(std::move(quit)) {}
  // Called each time a window has closed, with the windows still open.
  void window_closed(std::size_t open_windows) const;

 private:
  std::function<void()> shutdown_;
  std::function<void()> quit_;
};

// Registered once by the window opening; lives as long as the application.
void quit_on_last_window_closed(BackendHandle backend);

}  // namespace quarnel::app
