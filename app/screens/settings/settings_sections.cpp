/*
 * Keeps the fixed table of settings sections and answers lookups over it by enum value, by typed
 * name and by translated label. It also works out how wide the section list must be for its
 * labels.
 */
#include "app/screens/settings/settings_sections.h"

#include <QString>
#include <algorithm>
#include <array>

#include "app/i18n/translate.h"
#include "app/ui/text_width.h"

namespace quarnel::app::screens {
namespace {

// The rows must stand in the order of the enum's values, since settings_section_row() uses the
// value as an index. Names stay in lower case, because section_by_name() lowers only the typed
// text.
constexpr std::array<SettingsSectionRow, kSettingsSectionCount> kSections = {{
    {"appearance", SettingsSection::Appearance, "icons/palette.svg", "settings.section.appearance"},
    {"rendering", SettingsSection::Rendering, "icons/globe.svg", "settings.section.rendering"},
    {"mcp server", SettingsSection::Mcp, "icons/plug.svg", "settings.section.mcp"},
    {"cli", SettingsSection::Cli, "icons/square-terminal.svg", "settings.section.cli"},
    {"background service", SettingsSection::Background, "icons/calendar-clock.svg", "settings.section.background"},
    {"data & storage", SettingsSection::Data, "icons/hard-drive.svg", "settings.section.data"},
    {"crawl defaults", SettingsSection::Defaults, "icons/sliders-horizontal.svg", "settings.section.defaults"},
    {"about and updates", SettingsSection::About, "icons/info.svg", "settings.section.about"},
}};

}  // namespace

std::span<const SettingsSectionRow> settings_section_table() { return kSections; }

// There is no range check, so the value must be one that has a row.
const SettingsSectionRow& settings_section_row(SettingsSection section) {
  return kSections[static_cast<std::size_t>(section)];
}

std::string settings_section_label(SettingsSection section) {
  return translate(settings_section_row(section).label_key).str();
}

// Matches beginnings and takes the first row that fits: "c" gives the CLI section, not the crawl
// defaults, and empty text gives Appearance.
std::optional<SettingsSection> section_by_name(std::string_view text) {
  const QByteArray lowered = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toLower().toUtf8();
  const std::string_view prefix(lowered.constData(), static_cast<std::size_t>(lowered.size()));
  for (const SettingsSectionRow& row : kSections) {
    if (row.name.starts_with(prefix)) return row.section;
  }
  return std::nullopt;
}

// An estimated text width of 200 gives 1.06 * 200 + 74 = 286. Results stay between 210, also used
// for no labels, and 320.
int section_list_width(const std::vector<std::string>& labels) {
  float widest = 0;
  for (const std::string& label : labels) {
    widest = std::max(widest, 1.06f * ui::estimate_text_width(label, 14.0f) + 74.0f);
  }
  return static_cast<int>(std::min(320.0f, std::max(210.0f, widest)));
}

}  // namespace quarnel::app::screens
