// The canned records the demo backend starts with: five stored crawls,
// the settings, three schedules, three plug-ins and one imported source.
#pragma once

#include <vector>

#include "app/backend/demo/demo_state.h"

namespace quarnel::app::demo {

// Reserved example hosts of the canned crawls and samples.
inline constexpr std::string_view kSecondShopHost = "www.alpine-gear.example";
inline constexpr std::string_view kBlogHost = "blog.trailnotes.example";
inline constexpr std::string_view kDocsHost = "docs.summitkit.example";
inline constexpr std::string_view kWebhookHost = "hooks.example";
inline constexpr std::string_view kOpportunityHost = "journal.example";

std::vector<DemoCrawl> canned_crawls();
DesktopSettings canned_settings();
std::vector<DemoSchedule> canned_schedules();
// The change summary every demo schedule run records.
DemoScheduleChanges canned_schedule_changes();
// The files a demo run of the weekly schedule wrote: its two exports.
std::vector<std::string> canned_run_outputs();
std::vector<PluginRow> canned_plugins();
ImportedSourceRow canned_imported_source();

}  // namespace quarnel::app::demo
