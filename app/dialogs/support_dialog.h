// The support path: a new mail to the support address in the user's e-mail
// program, or, when none could be opened, a dialog with the address and
// subject and a button that copies the address.
#pragma once

#include <functional>
#include <string>

#include "app/ui/kit_dialog.h"

namespace quarnel::app {

// The deployment's support address.
std::string support_address();
// The mail's subject, in the window's language as the rest of the dialog.
std::string support_subject();

// `on_copied` shows the success toast; the dialog stays open.
ui::KitDialog* render_support_dialog(std::function<void(const QString&)> on_copied, const ui::UiPalette& palette,
                                     QWidget* parent = nullptr);
// Writes the address to the clipboard and reports the toast text.
void copy_support_address(const std::function<void(const QString&)>& on_copied);

}  // namespace quarnel::app
