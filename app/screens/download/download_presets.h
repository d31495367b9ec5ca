// The four ready-made choices of the download form and the twelve fields
// each sets, which presets the options still match, what differs from the
// defaults, and the risk warnings that apply.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mirror/options.h"

namespace quarnel::app::screens {

enum class DownloadPreset : std::uint8_t { offline_copy, one_page, file_types, update };
inline constexpr std::size_t kPresetCount = 4;
inline constexpr std::uint8_t kNoPreset = 255;

std::string_view preset_id(DownloadPreset preset);
std::string_view preset_icon(DownloadPreset preset);
// The option group a preset opens when applied.
std::size_t preset_group(DownloadPreset preset);

mirror::MirrorOptions preset_options(DownloadPreset preset, mirror::MirrorOptions options);
// The first preset whose twelve fields all match, else kNoPreset.
std::uint8_t matched_preset(const mirror::MirrorOptions& options);

// JSON names of the fields that differ from the defaults, in JSON order.
std::vector<std::string> changed_option_keys(const mirror::MirrorOptions& options);
// The group of an option id; none for "urls", "directory_prefix" and others.
std::optional<std::size_t> option_group_of(std::string_view json_name);

enum class DownloadWarning : std::uint8_t { very_large, insecure_tls, robots_off, hammering };
std::vector<DownloadWarning> warning_kinds(const mirror::MirrorOptions& options);
std::string_view warning_id(DownloadWarning warning);

}  // namespace quarnel::app::screens
