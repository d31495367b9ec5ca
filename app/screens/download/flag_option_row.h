// Two pieces of the website-download screen: the row of an on/off mirror
// option (a checkbox named by the option, its hint, and its tip as the
// row's tooltip), and which options of a form differ from their defaults.
#pragma once

#include <QWidget>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/ui/ui_palette.h"
#include "core/json/value.h"

namespace quarnel::app::download {

// A mirror option: its name in capitals and its three translation keys.
struct OptionDescriptor {
  std::string_view name;       // "RECURSIVE"
  std::string label_key;       // download.opt.recursive.label
  std::string tip_key;
  std::string hint_key;
};
// The keys of an option id ("recursive").
OptionDescriptor option_descriptor(std::string_view name, std::string_view id);

// Checkbox `name` inside "tip-" + name; a toggle calls `set` with the new value.
QWidget* build_flag_option_row(const OptionDescriptor& option, bool value, std::function<void(bool)> set,
                               const ui::UiPalette& palette, QWidget* parent = nullptr);

// The keys of `current` whose value differs from `defaults` or that
// `defaults` lacks, in the order of `current`.
std::vector<std::string> changed_option_keys(const core::json::Object& current, const core::json::Object& defaults);

}  // namespace quarnel::app::download
