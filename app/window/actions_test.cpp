/*
 * Checks the catalogue of window actions against fixed expectations: names must lead to actions
 * and back, the default key bindings must match a literal table entry by entry, and every bound
 * stroke must convert to Qt shortcut text. The conversion matters because the main window installs
 * a shortcut only for a stroke that converts, so a failure there would leave a key dead without an
 * error.
 */
#include "app/window/actions.h"

#include <gtest/gtest.h>

#include <set>

namespace quarnel::app {
namespace {

TEST(ActionCatalogue, EveryActionHasItsOwnQualifiedName) {
  ASSERT_EQ(all_actions().size(), kActionCount);
  std::set<std::string> names;
  for (Action action : all_actions()) {
    const std::string name = action_name(action);
    EXPECT_EQ(name, "quarnel::" + std::string(action_type_name(action)));
    EXPECT_EQ(find_action(name), action) << name;
    names.insert(name);
  }
  // The set drops repeats, so two actions that share a name, or one listed twice, would leave it
  // smaller than kActionCount.
  EXPECT_EQ(names.size(), kActionCount);
  EXPECT_EQ(action_name(Action::Quit), "quarnel::Quit");
  EXPECT_EQ(action_name(Action::OpenBackgroundService), "quarnel::OpenBackgroundService");
  // Lookup needs the whole qualified name in its exact case: the first text lacks the prefix, the
  // second differs only in the q.
  EXPECT_EQ(find_action("Quit"), std::nullopt);
  EXPECT_EQ(find_action("quarnel::quit"), std::nullopt);
}

TEST(ActionCatalogue, DefaultKeyMapInItsFixedOrder) {
  const std::vector<std::pair<std::string, Action>> expected = {
      {"ctrl-n", Action::NewCrawl},          {"ctrl-o", Action::OpenCrawl},
      {"ctrl-s", Action::SaveCrawl},         {"ctrl-e", Action::ExportView},
      {"ctrl-shift-e", Action::ExportAllTabs}, {"ctrl-enter", Action::StartCrawl},
      {"ctrl-.", Action::PauseResume},       {"ctrl-shift-.", Action::StopCrawl},
      {"ctrl-,", Action::OpenSettings},      {"ctrl-f", Action::FocusSearch},
      {"ctrl-alt-r", Action::ToggleRightPanel}, {"ctrl-alt-b", Action::ToggleDetailPanel},
      {"ctrl-b", Action::ToggleSidebar},     {"ctrl-]", Action::NextTab},
      {"ctrl-[", Action::PrevTab},           {"ctrl-1", Action::GoCrawl},
      {"ctrl-2", Action::GoList},            {"ctrl-3", Action::GoSerp},
      {"ctrl-4", Action::GoCompare},         {"ctrl-5", Action::GoVisualise},
      {"ctrl-6", Action::GoDownload},        {"ctrl-7", Action::GoHistory},
      {"ctrl-8", Action::GoScheduler},       {"ctrl-9", Action::GoPlugins},
      {"ctrl-shift-t", Action::ToggleTheme}, {"ctrl-shift-c", Action::OpenConfig},
      {"ctrl-shift-b", Action::BuildCards},  {"ctrl-shift-d", Action::ExportCards},
      {"ctrl-shift-a", Action::AcceptCardProposals}, {"ctrl-shift-enter", Action::AcceptCardProposal},
      {"ctrl-shift-backspace", Action::RejectCardProposal}, {"ctrl-shift-p", Action::CopyTestsPrompt},
      {"ctrl-/", Action::ShowShortcuts},     {"ctrl-q", Action::Quit},
  };
  const auto bindings = default_key_bindings();
  // ASSERT rather than EXPECT, because the loop below indexes `bindings` by the length of
  // `expected` and a shorter list would be read past its end.
  ASSERT_EQ(bindings.size(), expected.size());
  std::set<std::string> strokes;
  std::set<Action> bound;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(bindings[i].stroke, expected[i].first) << i;
    EXPECT_EQ(bindings[i].action, expected[i].second) << i;
    strokes.insert(bindings[i].stroke);
    bound.insert(bindings[i].action);
  }
  // 34 strokes on 34 different actions, with 66 actions left over, fixes kActionCount at 100. A
  // new action without a stroke therefore raises the 66, and a new binding changes the 34.
  EXPECT_EQ(strokes.size(), 34u);
  // 66 actions are reached only by menus, popups and screen elements.
  EXPECT_EQ(kActionCount - bound.size(), 66u);
  EXPECT_FALSE(bound.contains(Action::GoAiPages));
}

TEST(ActionCatalogue, StrokesBecomeQtKeySequences) {
  // The words are capitalised and joined with plus signs, and enter becomes Return, since Qt keeps
  // the name Enter for the keypad key. A stroke with no key after its modifiers, or with a key
  // name the converter does not take, gives nullopt.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"ctrl-n", "Ctrl+N"},
      {"ctrl-shift-e", "Ctrl+Shift+E"},
      {"ctrl-.", "Ctrl+."},
      {"ctrl-shift-.", "Ctrl+Shift+."},
      {"ctrl-alt-r", "Ctrl+Alt+R"},
      {"ctrl-enter", "Ctrl+Return"},
      {"ctrl-shift-backspace", "Ctrl+Shift+Backspace"},
      {"ctrl-[", "Ctrl+["},
      {"ctrl-/", "Ctrl+/"},
      {"ctrl-", std::nullopt},
      {"ctrl-pagedown", std::nullopt},
  };
  for (const auto& [stroke, sequence] : cases) EXPECT_EQ(qt_key_sequence_text(stroke), sequence) << stroke;
  for (const KeyBinding& binding : default_key_bindings()) {
    EXPECT_TRUE(qt_key_sequence_text(binding.stroke).has_value()) << binding.stroke;
  }
}

}  // namespace
}  // namespace quarnel::app
