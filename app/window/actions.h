// The action catalogue: every command of the desktop program is one of these
// field-less actions. Menus, key bindings, buttons and the screenshot script
// dispatch an action value; the root view's handler for it does the work.
// Two values of one action are always interchangeable, so an action is an
// enumerator and its name is "quarnel::" followed by the type name.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quarnel::app {

enum class Action : std::uint8_t {
  // Files and crawls
  NewCrawl, OpenCrawl, SaveCrawl, OpenRecent0, OpenRecent1, OpenRecent2, OpenRecent3, OpenRecent4,
  ImportData, ImportLogs, SaveProfile, LoadProfile, ExportView, ExportAllTabs, Quit,
  // Crawl control and configuration
  StartCrawl, PauseResume, StopCrawl, OpenConfig, ConfigSection0, ConfigSection1, ConfigSection2,
  ConfigSection3, ConfigSection4, ConfigSection5, ConfigSection6, ConfigSection7, ConfigSection8,
  ConfigSection9, ConfigSection10, ConfigSection11, ModeSite, ModeList, ModeSerp, ModeCompare,
  // Screens
  GoCrawl, GoList, GoSerp, GoCompare, GoVisualise, GoDownload, GoHistory, GoScheduler, GoPlugins,
  GoAiPages, OpenSettings, OpenMcp, OpenBackgroundService,
  // View and window
  ToggleSidebar, ToggleRightPanel, ToggleDetailPanel, ToggleTheme, NextTab, PrevTab, FocusSearch,
  DirectoryTreeVis, MinimizeWindow, ZoomWindow, HideApp, HideOthers, ShowAllApps,
  // Bulk exports
  BulkInternal, BulkAllInlinks, BulkAllOutlinks, BulkAnchorText, BulkBrokenLinks, BulkClientErr,
  BulkCookies, BulkExternalLinks, BulkImagesAlt, BulkIssues, BulkLinkOpportunities, BulkOrphans,
  BulkRedirectChains, BulkResponseHeaders, BulkTitlesDup, BulkTitlesMissing,
  // Reports and sitemaps
  ReportCrawlOverview, ReportCanonicalChains, ReportHeaders, ReportHreflang, ReportInsecure,
  ReportOrphans, ReportRedirectChains, ReportRedirects, ReportSerp, ReportStructuredData,
  SitemapXml, SitemapImage,
  // AI pages
  BuildCards, ExportCards, AcceptCardProposal, AcceptCardProposals, RejectCardProposal, CopyTestsPrompt,
  // Help
  ShowShortcuts, ShowAbout, OpenDocs, AskSupport, CheckForUpdates,
};

inline constexpr std::size_t kActionCount = 100;

// Every action, in declaration order.
std::span<const Action> all_actions();

// The type name without its namespace, e.g. "StartCrawl".
std::string_view action_type_name(Action action);
// "quarnel::" and the type name.
std::string action_name(Action action);
// The action of a full name; none for a name no action has.
std::optional<Action> find_action(std::string_view name);

// One default key stroke: the toolkit's notation, modifiers and key joined
// by "-" ("ctrl-shift-e"); every default binding is global.
struct KeyBinding {
  std::string stroke;
  Action action;
};

// The primary modifier of every default stroke on this platform.
inline constexpr std::string_view kPrimaryModifier = "ctrl";
// The modifier label the shortcuts dialog shows.
inline constexpr std::string_view kModifierLabel = "Ctrl";

// The 34 default bindings, in their fixed order.
std::span<const KeyBinding> default_key_bindings();

// The stroke's text in Qt's key-sequence notation ("Ctrl+Shift+E"); none for
// a stroke with a part Qt has no name for.
std::optional<std::string> qt_key_sequence_text(std::string_view stroke);

// The key sequence of the action's default binding in that notation, as a
// menu shows it beside the entry; none for an action without a binding.
std::optional<std::string> key_sequence_of(Action action);

}  // namespace quarnel::app
