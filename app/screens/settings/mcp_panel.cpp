/*
 * Reads the port and the tab index from text and prepares what a client tab shows: its name, its
 * note, and its snippets with their labels and the token hidden. The functions keep no state of
 * their own. Filtering and masking both return copies, so hiding the token never changes the
 * snippet it was read from.
 */
#include "app/screens/settings/mcp_panel.h"

#include <QString>
#include <algorithm>
#include <array>
#include <cstdint>

#include "app/i18n/translate.h"
#include "app/screens/number_text.h"

namespace quarnel::app::screens {
namespace {

// client_tab_name uses the enum's numeric value as the index, so the order must follow
// McpClientGroup.
constexpr std::array<std::string_view, kMcpClientCount> kClientNames = {
    "Claude", "ChatGPT", "OpenCode", "Pi", "DeepSeek Harness", "GitHub Copilot", "Cursor", "Zed", "Other clients"};

// Indexed by the numeric value of a snippet's kind, so a new kind needs its key at the same
// position.
constexpr std::array<std::string_view, 6> kKindKeys = {
    "settings.mcp.kind.command",      "settings.mcp.kind.config_http", "settings.mcp.kind.command_stdio",
    "settings.mcp.kind.config_stdio", "settings.mcp.kind.link",        "settings.mcp.kind.check"};

}  // namespace

std::optional<std::uint16_t> parse_port_text(std::string_view text) {
  // Owns the bytes that the view passed to read_whole_field points to.
  const QByteArray trimmed =
      QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed().toUtf8();
  // The range 1024 and above is the backend's to refuse when it saves.
  const auto value =
      read_whole_field(std::string_view(trimmed.constData(), static_cast<std::size_t>(trimmed.size())), 0, 65535);
  if (!value) return std::nullopt;
  return static_cast<std::uint16_t>(*value);
}

std::size_t parse_client_index(std::string_view text) {
  // Anything past 8 caps; a number too long for 64 bits reads as invalid, so 0.
  const auto value = read_whole_number(text, UINT64_MAX);
  if (!value) return 0;
  // The cap is applied in 64 bits, before the cast, so "12" gives 8 and the result is a valid tab
  // index for any input.
  return static_cast<std::size_t>(std::min<std::uint64_t>(*value, kMcpClientCount - 1));
}

std::string client_tab_name(McpClientGroup client) {
  if (client == McpClientGroup::other) return translate("settings.mcp.client.other").str();
  return std::string(kClientNames[static_cast<std::size_t>(client)]);
}

std::optional<std::string_view> client_note_key(McpClientGroup client) {
  switch (client) {
    case McpClientGroup::claude: return "settings.mcp.note.claude_desktop";
    case McpClientGroup::chatgpt: return "settings.mcp.note.codex";
    case McpClientGroup::deepseek_harness: return "settings.mcp.note.deepseek";
    case McpClientGroup::github_copilot: return "settings.mcp.note.copilot";
    case McpClientGroup::zed: return "settings.mcp.note.zed";
    default: return std::nullopt;
  }
}

std::vector<McpSnippet> snippets_for_client(const std::vector<McpSnippet>& snippets, McpClientGroup client) {
  std::vector<McpSnippet> out;
  for (const McpSnippet& snippet : snippets) {
    if (snippet.client == client) out.push_back(snippet);
  }
  return out;
}

std::string snippet_label(const McpSnippet& snippet) {
  const std::string kind = translate(kKindKeys[static_cast<std::size_t>(snippet.kind)]).str();
  if (!snippet.variant) return kind;
  const TextArg args[] = {arg("variant", *snippet.variant), arg("kind", kind)};
  return translate("settings.mcp.kind.with_variant", std::nullopt, args).str();
}

std::string shown_snippet_text(std::string_view text, std::string_view token, bool token_visible) {
  // An empty token has to leave here: find would match it at the same position again and again,
  // and the loop would not end.
  if (token_visible || token.empty()) return std::string(text);
  std::string out;
  std::size_t from = 0;
  for (std::size_t at = text.find(token); at != std::string_view::npos; at = text.find(token, from)) {
    out.append(text.substr(from, at - from));
    out += "<token>";
    // Goes on behind the match in the original text, so the token "aa" in "aaa" gives "<token>a"
    // and the inserted mark is never searched itself.
    from = at + token.size();
  }
  out.append(text.substr(from));
  return out;
}

}  // namespace quarnel::app::screens
