// Two pieces of the website-download screen: the row of an on/off mirror
// option (the option's switch with its label and hint, inside a wrapper
// whose tooltip is the option's tip), and which options of a form differ
// from their defaults.
#pragma once

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "app/screens/download/download_options.h"
#include "app/ui/ui_palette.h"
#include "core/json/value.h"
#include "mirror/options.h"

namespace quarnel::app::download {

// The on/off field of `options` that the option edits; null for an option
// of another kind.
bool* flag_field(mirror::MirrorOptions& options, std::string_view id);

// Switch `option.element_id()` inside "tip-" + that id; shown on when the
// field is set, or, for an inverted option (whose label says the opposite
// of its field), when it is clear. A toggle writes that one field of
// `options`, then calls `changed`.
QWidget* build_flag_option_row(const screens::DownloadOption& option, mirror::MirrorOptions& options,
                               std::function<void()> changed, const ui::UiPalette& palette, QWidget* parent = nullptr);

// The keys of `current` whose value differs from `defaults` or that
// `defaults` lacks, in the order of `current`.
std::vector<std::string> changed_option_keys(const core::json::Object& current, const core::json::Object& defaults);

}  // namespace quarnel::app::download
