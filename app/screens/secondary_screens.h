// Registers with the root view how the history, URL list, snippet preview,
// compare, visualisation and plug-ins screens are built, each with the
// window's notifications and actions and its on-show operation; the root
// builds each one on first need.
#pragma once

namespace quarnel::app {
class QuarnelApp;
}

namespace quarnel::app::screens {

void install_secondary_screens(QuarnelApp& root);

}  // namespace quarnel::app::screens
