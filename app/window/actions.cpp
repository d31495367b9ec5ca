/*
 * Ties actions to their names and, for some, to a default key stroke. An enumerator's value is its
 * index in the name table, so a name is read directly by index and an action is found by scanning.
 * Default strokes are built once in the toolkit's notation; key_sequence_of looks an action up
 * there and rewrites its stroke in Qt's notation.
 */
#include "app/window/actions.h"

#include <array>
#include <cctype>
#include <vector>

namespace quarnel::app {
namespace {

// In the enumeration's order: the enumerator is the index.
constexpr std::array<std::string_view, kActionCount> kTypeNames = {
    "NewCrawl", "OpenCrawl", "SaveCrawl", "OpenRecent0", "OpenRecent1", "OpenRecent2", "OpenRecent3",
    "OpenRecent4", "ImportData", "ImportLogs", "SaveProfile", "LoadProfile", "ExportView", "ExportAllTabs",
    "Quit",
    "StartCrawl", "PauseResume", "StopCrawl", "OpenConfig", "ConfigSection0", "ConfigSection1",
    "ConfigSection2", "ConfigSection3", "ConfigSection4", "ConfigSection5", "ConfigSection6",
    "ConfigSection7", "ConfigSection8", "ConfigSection9", "ConfigSection10", "ConfigSection11", "ModeSite",
    "ModeList", "ModeSerp", "ModeCompare",
    "GoCrawl", "GoList", "GoSerp", "GoCompare", "GoVisualise", "GoDownload", "GoHistory", "GoScheduler",
    "GoPlugins", "GoAiPages", "OpenSettings", "OpenMcp", "OpenBackgroundService",
    "ToggleSidebar", "ToggleRightPanel", "ToggleDetailPanel", "ToggleTheme", "NextTab", "PrevTab",
    "FocusSearch", "DirectoryTreeVis", "MinimizeWindow", "ZoomWindow", "HideApp", "HideOthers", "ShowAllApps",
    "BulkInternal", "BulkAllInlinks", "BulkAllOutlinks", "BulkAnchorText", "BulkBrokenLinks", "BulkClientErr",
    "BulkCookies", "BulkExternalLinks", "BulkImagesAlt", "BulkIssues", "BulkLinkOpportunities", "BulkOrphans",
    "BulkRedirectChains", "BulkResponseHeaders", "BulkTitlesDup", "BulkTitlesMissing",
    "ReportCrawlOverview", "ReportCanonicalChains", "ReportHeaders", "ReportHreflang", "ReportInsecure",
    "ReportOrphans", "ReportRedirectChains", "ReportRedirects", "ReportSerp", "ReportStructuredData",
    "SitemapXml", "SitemapImage",
    "BuildCards", "ExportCards", "AcceptCardProposal", "AcceptCardProposals", "RejectCardProposal",
    "CopyTestsPrompt",
    "ShowShortcuts", "ShowAbout", "OpenDocs", "AskSupport", "CheckForUpdates",
};
// The last enumerator is 99, so the count must be 100. This ties the count to the enum only: a
// name left out of the table would leave an empty entry at its end, and swapped names would still
// compile, so edit both lists together.
static_assert(static_cast<std::size_t>(Action::CheckForUpdates) + 1 == kActionCount);

constexpr std::string_view kNamespace = "quarnel::";

// The enum sets no explicit values, so 0 to kActionCount - 1 are all real enumerators and the
// casts follow declaration order.
std::array<Action, kActionCount> make_all() {
  std::array<Action, kActionCount> all{};
  for (std::size_t i = 0; i < kActionCount; ++i) all[i] = static_cast<Action>(i);
  return all;
}

std::vector<KeyBinding> make_bindings() {
  struct Row {
    std::string_view key;
    Action action;
  };
  // Keys are written without the primary modifier, which the loop below puts in front: "shift-e"
  // becomes "ctrl-shift-e". Row order is the order callers see, and the one key_sequence_of
  // searches in.
  static constexpr Row kRows[] = {
      {"n", Action::NewCrawl},
      {"o", Action::OpenCrawl},
      {"s", Action::SaveCrawl},
      {"e", Action::ExportView},
      {"shift-e", Action::ExportAllTabs},
      {"enter", Action::StartCrawl},
      {".", Action::PauseResume},
      {"shift-.", Action::StopCrawl},
      {",", Action::OpenSettings},
      {"f", Action::FocusSearch},
      {"alt-r", Action::ToggleRightPanel},
      {"alt-b", Action::ToggleDetailPanel},
      {"b", Action::ToggleSidebar},
      {"]", Action::NextTab},
      {"[", Action::PrevTab},
      {"1", Action::GoCrawl},
      {"2", Action::GoList},
      {"3", Action::GoSerp},
      {"4", Action::GoCompare},
      {"5", Action::GoVisualise},
      {"6", Action::GoDownload},
      {"7", Action::GoHistory},
      {"8", Action::GoScheduler},
      {"9", Action::GoPlugins},
      {"shift-t", Action::ToggleTheme},
      {"shift-c", Action::OpenConfig},
      {"shift-b", Action::BuildCards},
      {"shift-d", Action::ExportCards},
      {"shift-a", Action::AcceptCardProposals},
      {"shift-enter", Action::AcceptCardProposal},
      {"shift-backspace", Action::RejectCardProposal},
      {"shift-p", Action::CopyTestsPrompt},
      {"/", Action::ShowShortcuts},
      {"q", Action::Quit},
  };
  std::vector<KeyBinding> bindings;
  for (const Row& row : kRows) {
    bindings.push_back({std::string(kPrimaryModifier) + "-" + std::string(row.key), row.action});
  }
  return bindings;
}

}  // namespace

std::span<const Action> all_actions() {
  // Static storage keeps the returned span valid after the call.
  static const std::array<Action, kActionCount> all = make_all();
  return all;
}

// at() throws std::out_of_range for a value cast from beyond the enum instead of reading past the
// table.
std::string_view action_type_name(Action action) { return kTypeNames.at(static_cast<std::size_t>(action)); }

std::string action_name(Action action) { return std::string(kNamespace) + std::string(action_type_name(action)); }

std::optional<Action> find_action(std::string_view name) {
  // The prefix is required: "quarnel::Quit" gives Action::Quit, a bare "Quit" gives none. The test
  // must precede remove_prefix, which is undefined for a name shorter than the prefix.
  if (!name.starts_with(kNamespace)) return std::nullopt;
  name.remove_prefix(kNamespace.size());
  for (std::size_t i = 0; i < kActionCount; ++i) {
    if (kTypeNames[i] == name) return static_cast<Action>(i);
  }
  return std::nullopt;
}

std::span<const KeyBinding> default_key_bindings() {
  static const std::vector<KeyBinding> bindings = make_bindings();
  return bindings;
}

std::optional<std::string> qt_key_sequence_text(std::string_view stroke) {
  // The key itself may be "-"-free punctuation, so split from the left and
  // take everything after the last modifier as the key.
  std::string out;
  // Each pass takes one modifier off the front: "ctrl-shift-e" adds "Ctrl+", then "Shift+", and
  // leaves "e" as the key.
  std::string_view rest = stroke;
  while (true) {
    const auto dash = rest.find('-');
    // A dash in first place is the key itself, so "ctrl--" ends with "-" and gives "Ctrl+-".
    if (dash == std::string_view::npos || dash == 0) break;
    const std::string_view part = rest.substr(0, dash);
    if (part == "ctrl") out += "Ctrl+";
    else if (part == "shift") out += "Shift+";
    else if (part == "alt") out += "Alt+";
    else break;
    // Only known modifiers get this far; "meta-e" leaves the loop whole, matches no key below and
    // gives none.
    rest.remove_prefix(dash + 1);
  }
  // Nothing is left for an empty stroke or one that stops after a modifier, such as "ctrl-".
  if (rest.empty()) return std::nullopt;
  // Qt calls the main key Return and keeps Enter for the keypad.
  if (rest == "enter") out += "Return";
  else if (rest == "backspace") out += "Backspace";
  else if (rest.size() == 1 && std::isprint(static_cast<unsigned char>(rest[0]))) {
    // The casts to unsigned char matter because the character functions are undefined for negative
    // char values.
    out += static_cast<char>(std::toupper(static_cast<unsigned char>(rest[0])));
  } else {
    // Longer key names, such as "f5", end here.
    return std::nullopt;
  }
  return out;
}

std::optional<std::string> key_sequence_of(Action action) {
  // The first binding of the action decides, even if its stroke has no Qt text. StartCrawl, bound
  // to "ctrl-enter", gives "Ctrl+Return".
  for (const KeyBinding& binding : default_key_bindings()) {
    if (binding.action == action) return qt_key_sequence_text(binding.stroke);
  }
  return std::nullopt;
}

}  // namespace quarnel::app
