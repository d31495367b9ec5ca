/*
 * Ties on/off download options to the bool fields of one MirrorOptions record. A table maps an
 * option's id to a member pointer, and the switch row goes through that lookup twice: to set the
 * switch's first state, and again on each toggle to write the field back. The record is shared
 * with the caller and must outlive the switch. The key comparison at the end works on JSON objects
 * alone and needs neither table nor row.
 */
#include "app/screens/download/flag_option_row.h"

#include <utility>

#include "app/screens/settings/settings_blocks.h"
#include "app/ui/shared_rows.h"
#include "app/ui/toggle_switch.h"
#include "app/ui/ui_text.h"

namespace quarnel::app::download {

bool* flag_field(mirror::MirrorOptions& o, std::string_view id) {
  // Built once, on the first call. A member pointer names a field, not an address, so one table
  // serves whichever record is passed in.
  static const std::vector<std::pair<std::string_view, bool mirror::MirrorOptions::*>> kToggles = {
      {"recursive", &mirror::MirrorOptions::recursive},
      {"mirror", &mirror::MirrorOptions::mirror},
      {"page_requisites", &mirror::MirrorOptions::page_requisites},
      {"use_sitemaps", &mirror::MirrorOptions::use_sitemaps},
      {"relative_only", &mirror::MirrorOptions::relative_only},
      {"no_parent", &mirror::MirrorOptions::no_parent},
      {"span_hosts", &mirror::MirrorOptions::span_hosts},
      {"ignore_case", &mirror::MirrorOptions::ignore_case},
      {"convert_links", &mirror::MirrorOptions::convert_links},
      {"backup_converted", &mirror::MirrorOptions::backup_converted},
      {"adjust_extension", &mirror::MirrorOptions::adjust_extension},
      {"no_host_directories", &mirror::MirrorOptions::no_host_directories},
      {"no_directories", &mirror::MirrorOptions::no_directories},
      {"save_headers", &mirror::MirrorOptions::save_headers},
      {"content_on_error", &mirror::MirrorOptions::content_on_error},
      {"random_wait", &mirror::MirrorOptions::random_wait},
      {"robots", &mirror::MirrorOptions::robots},
      {"follow_redirects", &mirror::MirrorOptions::follow_redirects},
      {"no_cookies", &mirror::MirrorOptions::no_cookies},
      {"no_proxy", &mirror::MirrorOptions::no_proxy},
      {"no_check_certificate", &mirror::MirrorOptions::no_check_certificate},
      {"timestamping", &mirror::MirrorOptions::timestamping},
      {"use_server_timestamps", &mirror::MirrorOptions::use_server_timestamps},
      {"continue_download", &mirror::MirrorOptions::continue_download},
      {"no_clobber", &mirror::MirrorOptions::no_clobber},
      {"ignore_state", &mirror::MirrorOptions::ignore_state},
      {"use_renderer", &mirror::MirrorOptions::use_renderer},
  };
  for (const auto& [name, member] : kToggles) {
    // Points into `o` itself, so it is good only while that record lives.
    if (name == id) return &(o.*member);
  }
  return nullptr;
}

QWidget* build_flag_option_row(const screens::DownloadOption& option, mirror::MirrorOptions& options,
                               std::function<void()> changed, const ui::UiPalette& palette, QWidget* parent) {
  const bool inverted = option.kind == screens::DownloadOptionKind::inverted_toggle;
  const std::string id(option.id);
  const bool* field = flag_field(options, id);
  // On bools, != flips the value when `inverted` is true: a clear field gives false != true, so
  // the switch starts on. An id without a field starts off, inverted or not.
  auto* control =
      new ui::ToggleSwitch(ui::qtext(option.element_id()), field != nullptr && (*field != inverted), palette);
  // Holds its own copy of the id but only a reference to `options`. The field is written before
  // `changed` runs, so the callback sees the new value.
  control->on_change = [&options, id, inverted, changed = std::move(changed)](bool on) {
    if (bool* target = flag_field(options, id)) *target = on != inverted;
    if (changed) changed();
  };
  QWidget* host = ui::tip_host(ui::qtext(option.element_id()), [&](QWidget* wrapper) {
    return screens::switch_row(ui::qtext(option.label()), ui::qtext(option.hint()), control, palette, wrapper);
  }, parent);
  host->setToolTip(ui::qtext(option.tip()));
  return host;
}

std::vector<std::string> changed_option_keys(const core::json::Object& current, const core::json::Object& defaults) {
  std::vector<std::string> changed;
  for (const core::json::Member& member : current) {
    const core::json::Value* standard = defaults.find(member.key);
    // The null test must come first, before the dereference. Keys found only in `defaults` go
    // unreported, since the loop walks `current`.
    if (standard == nullptr || !(*standard == member.value)) changed.push_back(member.key);
  }
  return changed;
}

}  // namespace quarnel::app::download
