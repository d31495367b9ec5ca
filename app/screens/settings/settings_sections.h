// The settings screen's eight sections in list order: their fixed English
// names (the ids of the section list's entries and what selection by name
// matches), their label keys and icons, and the width of the section list.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::app::screens {

enum class SettingsSection : std::uint8_t { Appearance, Rendering, Mcp, Cli, Background, Data, Defaults, About };
inline constexpr std::size_t kSettingsSectionCount = 8;

struct SettingsSectionRow {
  std::string_view name;  // never translated
  SettingsSection section;
  std::string_view icon;
  std::string_view label_key;
};

std::span<const SettingsSectionRow> settings_section_table();
const SettingsSectionRow& settings_section_row(SettingsSection section);
// The translated label.
std::string settings_section_label(SettingsSection section);

// The first section, in list order, whose name begins with the text after
// full Unicode lower-casing; none when no name does.
std::optional<SettingsSection> section_by_name(std::string_view text);

// 1.06 x the 14 px estimate + 74 for the widest label, held to 210..320.
int section_list_width(const std::vector<std::string>& labels);

}  // namespace quarnel::app::screens
