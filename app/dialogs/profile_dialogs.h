// The load and save dialogs of configuration profiles. Outcomes are toasts:
// success closes the dialog, an error leaves it open.
#pragma once

#include <QLineEdit>
#include <QPointer>
#include <functional>
#include <string>
#include <vector>

#include "app/backend/backend.h"
#include "app/ui/kit_dialog.h"
#include "app/ui/toast.h"

namespace quarnel::app {

using ui::ToastSink;

struct ProfileDialogContext {
  BackendHandle backend;
  QPointer<QObject> root_view;
  // Hands a loaded configuration to the crawl screen.
  std::function<void(const core::CrawlConfig&)> apply_config;
  ToastSink toast;
};

// The four built-in names, ignoring ASCII case.
bool is_builtin_profile_name(std::string_view name);
// One row per name; built-in profiles are marked and have no delete button.
QWidget* render_profile_list(const std::vector<std::string>& names, ui::KitDialog* dialog,
                             const ProfileDialogContext& context);
ui::KitDialog* render_load_profile_dialog(const std::vector<std::string>& names, ProfileDialogContext context,
                                          const ui::UiPalette& palette, QWidget* parent = nullptr);
void load_profile_clicked(const std::string& name, ui::KitDialog* dialog, const ProfileDialogContext& context);
void delete_profile_clicked(const std::string& name, ui::KitDialog* dialog, const ProfileDialogContext& context);

// The configuration is the crawl screen's, copied when the dialog opens.
ui::KitDialog* render_save_profile_dialog(core::CrawlConfig config, ProfileDialogContext context,
                                          const ui::UiPalette& palette, QWidget* parent = nullptr);

}  // namespace quarnel::app
