/*
 * Applies a preset by copying one table row over the caller's options, and recognises a preset by
 * comparing the same fields back. Both directions read kPresets, so a field added to PresetRow
 * must be handled in matches and in preset_options alike, or an applied preset would not be
 * recognised. The remaining functions derive what the form shows beside the options: changed keys,
 * the group of a key, and the warnings.
 */
#include "app/screens/download/download_presets.h"

#include <array>
#include <cmath>

#include "app/screens/download/download_options.h"
#include "app/screens/download/flag_option_row.h"
#include "core/json/value.h"

namespace quarnel::app::screens {
namespace {

struct PresetRow {
  std::string_view id, icon;
  std::size_t group;
  bool recursive;
  // Empty and 0 are different values here: one_page leaves the level unset, offline_copy sets it
  // to 0.
  std::optional<std::uint32_t> level;
  bool mirror, page_requisites, convert_links, adjust_extension, no_parent;
  bool file_kinds;  // accept the seven file kinds, else nothing
  bool timestamping, continue_download;
  double wait;
  bool random_wait;
};

// Indexed by the DownloadPreset value, so the rows must stay in the order of that enum.
constexpr std::array<PresetRow, kPresetCount> kPresets = {{
    {"offline_copy", "icons/globe.svg", 0, true, 0u, true, true, true, true, true, false, true, false, 1.0, true},
    {"one_page", "icons/file-code.svg", 0, false, std::nullopt, false, true, true, true, true, false, false, false,
     0.0, false},
    {"file_types", "icons/image.svg", 1, true, 3u, false, false, false, false, true, true, false, false, 0.5, true},
    {"update", "icons/refresh-cw.svg", 5, true, 0u, true, true, true, true, true, false, true, true, 0.5, true},
}};

// Built once on first use. The order counts, because matches compares the whole vector: the same
// kinds in another order do not match.
const std::vector<std::string>& file_kinds() {
  static const std::vector<std::string> kinds = {"jpg", "jpeg", "png", "gif", "webp", "svg", "pdf"};
  return kinds;
}

// Comparing wait with == works for the table's values, since 0.0, 0.5 and 1.0 are exact in binary.
bool matches(const PresetRow& p, const mirror::MirrorOptions& o) {
  const std::vector<std::string> accept = p.file_kinds ? file_kinds() : std::vector<std::string>{};
  return o.recursive == p.recursive && o.mirror == p.mirror && o.page_requisites == p.page_requisites &&
         o.convert_links == p.convert_links && o.adjust_extension == p.adjust_extension &&
         o.no_parent == p.no_parent && o.timestamping == p.timestamping &&
         o.continue_download == p.continue_download && o.random_wait == p.random_wait && o.wait == p.wait &&
         o.level == p.level && o.accept == accept;
}

}  // namespace

std::string_view preset_id(DownloadPreset preset) { return kPresets[static_cast<std::size_t>(preset)].id; }
std::string_view preset_icon(DownloadPreset preset) { return kPresets[static_cast<std::size_t>(preset)].icon; }
std::size_t preset_group(DownloadPreset preset) { return kPresets[static_cast<std::size_t>(preset)].group; }

// Takes the options by value and returns the changed copy; fields outside the twelve, such as
// urls, pass through untouched.
mirror::MirrorOptions preset_options(DownloadPreset preset, mirror::MirrorOptions o) {
  const PresetRow& p = kPresets[static_cast<std::size_t>(preset)];
  o.recursive = p.recursive;
  o.level = p.level;
  o.mirror = p.mirror;
  o.page_requisites = p.page_requisites;
  o.convert_links = p.convert_links;
  o.adjust_extension = p.adjust_extension;
  o.no_parent = p.no_parent;
  o.accept = p.file_kinds ? file_kinds() : std::vector<std::string>{};
  o.timestamping = p.timestamping;
  o.continue_download = p.continue_download;
  o.wait = p.wait;
  o.random_wait = p.random_wait;
  return o;
}

std::uint8_t matched_preset(const mirror::MirrorOptions& options) {
  for (std::size_t i = 0; i < kPresets.size(); ++i) {
    if (matches(kPresets[i], options)) return static_cast<std::uint8_t>(i);
  }
  return kNoPreset;
}

// Compares the serialized forms; if either cannot be serialized or is not an object, the result is
// empty, as if nothing had changed.
std::vector<std::string> changed_option_keys(const mirror::MirrorOptions& options) {
  const auto mine = mirror::serialize_mirror_options(options);
  const auto defaults = mirror::serialize_mirror_options(mirror::MirrorOptions::defaults());
  if (!mine || !defaults || !mine.value().is_object() || !defaults.value().is_object()) return {};
  return download::changed_option_keys(mine.value().as_object(), defaults.value().as_object());
}

std::optional<std::size_t> option_group_of(std::string_view json_name) {
  const DownloadOption* option = find_download_option(json_name);
  if (option == nullptr || option->group == kNoGroup) return std::nullopt;
  return option->group;
}

std::vector<DownloadWarning> warning_kinds(const mirror::MirrorOptions& o) {
  std::vector<DownloadWarning> out;
  // A level of 0 means no limit, and so does an unset level under mirror. With level 3, or with no
  // level and mirror off, very_large is not raised.
  const bool unlimited = (o.level && *o.level == 0) || (!o.level && o.mirror);
  if ((o.recursive || o.mirror) && unlimited && o.span_hosts) out.push_back(DownloadWarning::very_large);
  if (o.no_check_certificate) out.push_back(DownloadWarning::insecure_tls);
  if (!o.robots) out.push_back(DownloadWarning::robots_off);
  // Concurrency 8 with wait 0 warns; 7 with wait 0, or 8 with wait 0.5, does not.
  if (o.concurrency >= 8 && o.wait <= 0.0) out.push_back(DownloadWarning::hammering);
  return out;
}

std::string_view warning_id(DownloadWarning warning) {
  switch (warning) {
    case DownloadWarning::very_large: return "very_large";
    case DownloadWarning::insecure_tls: return "insecure_tls";
    case DownloadWarning::robots_off: return "robots_off";
    case DownloadWarning::hammering: return "hammering";
  }
  return {};
}

}  // namespace quarnel::app::screens
