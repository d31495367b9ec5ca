// Builds the history, URL list, snippet preview, compare, visualisation and
// plug-ins screens into the root view, each with the window's notifications
// and actions and its on-show operation.
#pragma once

namespace quarnel::app {
class QuarnelApp;
}

namespace quarnel::app::screens {

void install_secondary_screens(QuarnelApp& root);

}  // namespace quarnel::app::screens
