// Bridges the updater's background threads to the views: every change the
// updater announces becomes one queued call on the UI thread that redraws
// the root view (its sidebar shows a ready update) and the settings screen
// (its updates section). A view that is gone is skipped without a word;
// several queued calls draw the same picture, as the views read the
// current status when they draw.
#pragma once

#include <QObject>
#include <functional>

namespace quarnel::app {

class AppUpdater;

// Replaces the updater's listener; nothing happens without an updater.
void install_update_listener(AppUpdater* updater, QObject* root_view, std::function<void()> render_root,
                             QObject* settings_screen, std::function<void()> render_settings);

}  // namespace quarnel::app
