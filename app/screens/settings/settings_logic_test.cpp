// The settings screen's rules without a window: selection by name, the
// section list's width, the language selector, the port input, the token
// hidden in snippets, the background service's display and the notes.
#include <gtest/gtest.h>

#include "app/i18n/language_choice.h"
#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"
#include "app/screens/settings/about_texts.h"
#include "app/screens/settings/appearance_choices.h"
#include "app/screens/settings/background_display.h"
#include "app/screens/settings/data_paths.h"
#include "app/screens/settings/mcp_panel.h"
#include "app/screens/settings/settings_sections.h"

namespace quarnel::app::screens {
namespace {

// Gives each test the registered translations and the English locale, because several tests
// compare finished English text such as "One-click install".
class SettingsLogic : public ::testing::Test {
 protected:
  void SetUp() override {
    // The texts are registered before a locale is chosen from them.
    register_translations();
    set_current_locale("en");
  }
};

TEST_F(SettingsLogic, ASectionIsSelectedByTheStartOfItsName) {
  using S = SettingsSection;
  // Case is ignored and the text has to be a beginning of the name. "c" also begins "crawl
  // defaults", yet Cli is expected, so the order in which sections are tried matters. "mcp
  // server!" runs past the end of the name and finds nothing, and "storage" begins no name.
  const std::pair<std::string_view, std::optional<S>> cases[] = {
      {"mcp", S::Mcp},        {"MCP", S::Mcp},          {"mcp server", S::Mcp}, {"background", S::Background},
      {"data", S::Data},      {"about", S::About},      {"c", S::Cli},          {"", S::Appearance},
      {"storage", std::nullopt}, {"mcp server!", std::nullopt}, {"CRAWL DEFAULTS", S::Defaults},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(section_by_name(text), expected) << text;
}

TEST_F(SettingsLogic, TheSectionListIsHeldBetween210And320Pixels) {
  // A short label is raised to the lower bound and 80 wide letters are cut to the upper one. The
  // third label lands strictly between them, which shows that the width really follows the text.
  EXPECT_EQ(section_list_width({"CLI"}), 210);
  EXPECT_EQ(section_list_width({std::string(80, 'W')}), 320);
  const int w = section_list_width({"Background service and something"});
  EXPECT_GT(w, 210);
  EXPECT_LT(w, 320);
}

TEST_F(SettingsLogic, TheLanguageSelectorFindsTheSavedLanguage) {
  const std::vector<LanguageEntry> languages = language_list();
  const std::vector<LanguageOption> options = language_options(languages, "System", "beta");
  // The system entry comes first and has no value, so language i is found at option i + 1.
  // selected_language_index must therefore count in options, not in languages.
  ASSERT_EQ(options.size(), languages.size() + 1);
  EXPECT_EQ(options[0], (LanguageOption{std::nullopt, "System"}));
  for (std::size_t i = 0; i < languages.size(); ++i) {
    EXPECT_EQ(options[i + 1].label, languages[i].native_name + (languages[i].beta ? " (beta)" : ""));
  }
  // A list made by hand covers the beta suffix whatever languages language_list() holds.
  const std::vector<LanguageOption> beta = language_options({{"pl", "Polski", true}}, "System", "beta");
  EXPECT_EQ(beta[1].label, "Polski (beta)");
  auto label_of = [&](const std::optional<std::string>& saved) {
    return options[selected_language_index(languages, saved)].label;
  };
  EXPECT_EQ(label_of(std::nullopt), "System");
  auto value_of = [&](const std::optional<std::string>& saved) {
    return options[selected_language_index(languages, saved)].value;
  };
  // A saved code is matched without regard to case or outer spaces, and '_' counts as '-'. The
  // value that comes back is in the list's own spelling.
  EXPECT_EQ(value_of("pt_br"), "pt-BR");
  EXPECT_EQ(value_of("  DE "), "de");
  // A code that is not offered falls back to the system entry, whose value is std::nullopt.
  EXPECT_EQ(value_of("xx-keys"), std::nullopt);
  EXPECT_EQ(label_of("zz"), "System");
}

TEST_F(SettingsLogic, ThePortInputReadsAsA16BitNumber) {
  // Outer white space is trimmed, including the em space U+2003, and one leading plus is accepted.
  // Zero is a valid result, distinct from std::nullopt. 65535 is the largest 16-bit number, so
  // 65536 is refused and not wrapped to 0. A space between digits is refused as well.
  const std::pair<std::string_view, std::optional<std::uint16_t>> cases[] = {
      {" 9000 ", 9000}, {"+9000", 9000}, {"0", 0},      {"65535", 65535},      {"", std::nullopt},
      {"+", std::nullopt}, {"-1", std::nullopt}, {"9 000", std::nullopt}, {"65536", std::nullopt},
      {"abc", std::nullopt}, {"\u2003443\u2003", 443},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parse_port_text(text), expected) << text;
  EXPECT_EQ(parse_client_index("3"), 3u);
  // A number that is too large is held at 8, the last index. Text that is no number gives 0, and
  // so does one with too many digits to be read at all: it is not held at 8.
  EXPECT_EQ(parse_client_index("+12"), 8u);
  EXPECT_EQ(parse_client_index("x"), 0u);
  EXPECT_EQ(parse_client_index("99999999999999999999999"), 0u);
}

TEST_F(SettingsLogic, SnippetsHideTheTokenAndCarryTheirLabels) {
  // Each occurrence of the token is hidden, not just the first.
  EXPECT_EQ(shown_snippet_text("Bearer tok and tok", "tok", false), "Bearer <token> and <token>");
  EXPECT_EQ(shown_snippet_text("Bearer tok", "tok", true), "Bearer tok");
  EXPECT_EQ(shown_snippet_text("Bearer <token>", "", false), "Bearer <token>");
  // Matches do not overlap: the search goes on behind the one just replaced, so four letters hold
  // two tokens and not three.
  EXPECT_EQ(shown_snippet_text("aaaa", "aa", false), "<token><token>");
  McpSnippet snippet;
  snippet.kind = McpSnippetKind::command;
  snippet.variant = "Claude Code";
  EXPECT_EQ(snippet_label(snippet), "Claude Code · Run in a terminal (uses the server above)");
  snippet.variant.reset();
  snippet.kind = McpSnippetKind::link;
  EXPECT_EQ(snippet_label(snippet), "One-click install");
  // Two entries share a group, with one of another group between them. The filter has to skip "b"
  // and keep the order, so "c" becomes the second result.
  const std::vector<McpSnippet> all = {{"a", {}, {}, McpSnippetKind::command, McpClientGroup::zed},
                                       {"b", {}, {}, McpSnippetKind::check, McpClientGroup::other},
                                       {"c", {}, {}, McpSnippetKind::config_http, McpClientGroup::zed}};
  const std::vector<McpSnippet> zed = snippets_for_client(all, McpClientGroup::zed);
  ASSERT_EQ(zed.size(), 2u);
  EXPECT_EQ(zed[1].text, "c");
  // Two clients can share one note, so the key need not carry the client's own name; a client
  // without a note gives std::nullopt.
  EXPECT_EQ(client_note_key(McpClientGroup::chatgpt), "settings.mcp.note.codex");
  EXPECT_EQ(client_note_key(McpClientGroup::cursor), std::nullopt);
  EXPECT_EQ(client_tab_name(McpClientGroup::other), "Other clients");
}

TEST_F(SettingsLogic, TheBackgroundSectionFollowsItsStatusAndTheCommandLine) {
  auto status = [](bool installed, bool running) {
    BackgroundServiceStatus s;
    s.installed = installed;
    s.running = running;
    return std::optional<BackgroundServiceStatus>(s);
  };
  using D = BackgroundDisplay;
  // The eight flags are compared by position, so a new or moved field in BackgroundControls means
  // going through each row again.
  const struct {
    std::optional<BackgroundServiceStatus> status;
    bool cli, busy;
    D display;
    BackgroundControls controls;
  } cases[] = {
      {std::nullopt, true, false, D::checking, {}},
      {status(false, false), true, false, D::not_installed, {true, true, false, false, false, false, true, false}},
      {status(false, true), false, false, D::not_installed, {true, false, false, false, false, false, true, true}},
      {status(true, true), true, false, D::running, {false, false, false, false, true, true, true, false}},
      {status(true, false), true, false, D::stopped, {false, false, true, true, true, true, true, false}},
      {status(true, false), false, false, D::stopped_cli_off, {false, false, true, false, true, true, true, false}},
      {status(true, false), true, true, D::stopped, {false, false, true, false, true, false, true, false}},
  };
  for (const auto& c : cases) {
    // background_display takes no busy flag: work in progress changes the controls, never the
    // state shown.
    EXPECT_EQ(background_display(c.status, c.cli), c.display);
    EXPECT_EQ(background_controls(c.status, c.cli, c.busy), c.controls);
  }
  EXPECT_EQ(background_hint_key(D::stopped_cli_off), "settings.background.status.stopped_cli_off");
  EXPECT_EQ(background_platform_note_key(service::AutostartKind::LaunchAgent), "settings.background.os.macos");
}

TEST_F(SettingsLogic, ReleaseNotesRevealPathsAndTheNoticesFile) {
  // Blank lines are dropped before counting, so six lines leave exactly four and the second field
  // stays false.
  EXPECT_EQ(release_note_lines("a\nb\n\n  \nc\nd", false), (ReleaseNoteLines{{"a", "b", "c", "d"}, false}));
  // A fifth line is cut and the field turns true. It stays true in the expanded call below, so it
  // tells that there are more than four lines, not that some are hidden now. Leading spaces within
  // a line are kept.
  EXPECT_EQ(release_note_lines("a\n b\nc\nd\ne", false), (ReleaseNoteLines{{"a", " b", "c", "d"}, true}));
  EXPECT_EQ(release_note_lines("a\n b\nc\nd\ne", true), (ReleaseNoteLines{{"a", " b", "c", "d", "e"}, true}));
  EXPECT_EQ(release_note_lines(" \t ", false), ReleaseNoteLines{});
  EXPECT_EQ(reveal_path_text("~/data/~x", std::string("/home/a")), "/home/a/data//home/ax");
  EXPECT_EQ(reveal_path_text("~/data", std::nullopt), "/data");
  const std::string& notices = notices_text();
  EXPECT_TRUE(notices.starts_with("Quarnel - third-party software notices\r\n"));
  // The first line feed is the one in the first CR LF pair, so no bare one comes before it.
  EXPECT_EQ(notices.find("\n", 0), notices.find("\r\n") + 1);
  EXPECT_NE(notices.find("Apache License, Version 2.0"), std::string::npos);
  // Looks at the character before each line feed. at - 1 cannot fall below zero, as the text has
  // to begin with a letter. ASSERT stops at the first bad line, where EXPECT would report each
  // one.
  for (std::size_t at = notices.find('\n'); at != std::string::npos; at = notices.find('\n', at + 1)) {
    ASSERT_EQ(notices[at - 1], '\r') << "a line ends without CR at " << at;
  }
}

TEST_F(SettingsLogic, TheThemeTemplateIsTheFixedText) {
  // Only pieces are compared, but exactly, with indentation and line ends. The last piece has no
  // comma after the value, so that key must close its object.
  const std::string_view text = theme_template_text();
  EXPECT_TRUE(text.starts_with("{\n  \"name\": \"My Quarnel theme\",\n  \"author\": \"you\",\n"));
  EXPECT_TRUE(text.ends_with("}\n"));
  EXPECT_NE(text.find("        \"danger.background\": \"#ff7385\"\n"), std::string::npos);
}

}  // namespace
}  // namespace quarnel::app::screens
