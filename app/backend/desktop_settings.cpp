/*
 * Merges one edit of the settings into the stored record member by member, comparing the edited
 * copy with the copy it began from, so a member added to DesktopSettings needs its own line here
 * to be carried over.
 */
#include "app/backend/desktop_settings.h"

#include "service/settings/gui_settings.h"

namespace quarnel::app {

namespace {

template <class Member>
void take(Member DesktopSettings::*member, DesktopSettings& to, const DesktopSettings& as_read,
          const DesktopSettings& changed) {
  // With mcp_port read as 8765, edited to 9000 and stored meanwhile as 8800, the result is 9000;
  // had the edit left 8765, 8800 would stay.
  if (!(changed.*member == as_read.*member)) to.*member = changed.*member;
}

}  // namespace

void take_desktop_changes(DesktopSettings& to, const DesktopSettings& as_read, const DesktopSettings& changed) {
  // The crawl configuration has its own merge, as take would replace the whole of it when one
  // field differed.
  service::GuiSettings::take_config_changes(to.default_config, as_read.default_config, changed.default_config);
  take(&DesktopSettings::data_dir, to, as_read, changed);
  take(&DesktopSettings::mcp_import_dir, to, as_read, changed);
  take(&DesktopSettings::mcp_port, to, as_read, changed);
  take(&DesktopSettings::mcp_enabled, to, as_read, changed);
  take(&DesktopSettings::recent_urls, to, as_read, changed);
  take(&DesktopSettings::custom_theme_path, to, as_read, changed);
  take(&DesktopSettings::language, to, as_read, changed);
  take(&DesktopSettings::cli_enabled, to, as_read, changed);
  take(&DesktopSettings::use_system_chrome, to, as_read, changed);
  take(&DesktopSettings::autosave, to, as_read, changed);
  take(&DesktopSettings::confirm_on_quit, to, as_read, changed);
  take(&DesktopSettings::theme, to, as_read, changed);
}

}  // namespace quarnel::app
