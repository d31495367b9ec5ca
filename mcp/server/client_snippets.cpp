/*
 * Builds the texts a user pastes to connect a client to the server, by filling templates from one
 * map of named values. The map holds the URL, the authorization header and the program's path in
 * several quotings, and each template names the one its syntax needs. Two larger values are
 * themselves filled from the map and added to it before the entries are made. Some texts are
 * shared between entries, so a change to one of them reaches several clients.
 */
#include "mcp/server/client_snippets.h"

#include <map>

#include "core/json/json.h"
#include "fetch/http_auth.h"

namespace quarnel::mcp {
namespace {

// The bridge is pinned: `npx -y` runs whatever the registry serves, so an
// unpinned name would run code nobody checked.
constexpr std::string_view kMcpRemote = "mcp-remote@0.15.1";
constexpr std::string_view kOpenCodeSchemaUrl = "https://opencode.ai/config.json";
constexpr std::string_view kCursorInstallLink = "cursor://anysphere.cursor-deeplink/mcp/install";

// The result brings its own double quotes and escapes, so a template writes {URL_JSON} without
// quotes around it. A path C:\q comes out as "C:\\q".
std::string json_string(std::string_view text) {
  return core::json::serialize(core::json::Value(std::string(text)));
}

// Decides whether the path can stand in a command line without quotes. One character outside the
// letters, digits and listed signs is enough for false: C:\q\app stays bare, while C:\my app gets
// double quotes because of its space. Bytes above 127 match nothing here, so a path with accented
// letters is quoted too.
bool plain_command_word(std::string_view path) {
  for (unsigned char c : path) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    for (char allowed : std::string_view("+-./:\\_~")) ok = ok || c == static_cast<unsigned char>(allowed);
    if (!ok) return false;
  }
  return true;
}

// In YAML's single-quoted style only the quote itself needs escaping, by doubling it: it's becomes
// 'it''s'. Backslashes stand for themselves, so a Windows path goes in unchanged.
std::string yaml_single_quoted(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

// Percent-encodes the three base64 characters that have a meaning in a URL's query, where a plus
// sign can be read as a space. The text ab encodes to YWI= and comes out as YWI%3D.
std::string form_base64_for_url(std::string_view text) {
  std::string encoded = fetch::base64_encode(text);
  std::string out;
  for (char c : encoded) {
    if (c == '+') out += "%2B";
    else if (c == '/') out += "%2F";
    else if (c == '=') out += "%3D";
    else out += c;
  }
  return out;
}

// Replaces each {NAME} of `values`; nothing else in the template changes.
std::string fill(std::string_view pattern, const std::map<std::string, std::string, std::less<>>& values) {
  std::string out;
  std::size_t i = 0;
  while (i < pattern.size()) {
    if (pattern[i] == '{') {
      auto close = pattern.find('}', i);
      if (close != std::string_view::npos) {
        // The map's transparent comparison lets the name be looked up as a view, without building
        // a string.
        auto it = values.find(pattern.substr(i + 1, close - i - 1));
        if (it != values.end()) {
          // The value goes straight to the output and the scan continues behind the closing brace,
          // so braces inside a value are not filled in their turn.
          out += it->second;
          i = close + 1;
          continue;
        }
      }
    }
    // A brace that opens no known name is copied alone and the scan moves on by one character,
    // which keeps the templates' own JSON braces. In {"url":{URL_JSON}} the first brace pairs with
    // the first closing one and gives an unknown name; the brace at position 7 then gives
    // URL_JSON. An empty pair {} has an empty name, is not found either and stays.
    out += pattern[i++];
  }
  return out;
}

}  // namespace

std::string_view mcp_client_name(McpClient client) {
  switch (client) {
    case McpClient::claude: return "Claude";
    case McpClient::chatgpt: return "ChatGPT";
    case McpClient::opencode: return "OpenCode";
    case McpClient::pi: return "Pi";
    case McpClient::deepseek_harness: return "DeepSeek Harness";
    case McpClient::github_copilot: return "GitHub Copilot";
    case McpClient::cursor: return "Cursor";
    case McpClient::zed: return "Zed";
    case McpClient::other: return "Other clients";
  }
  // Covers a value outside the enumeration with the same text as `other`.
  return "Other clients";
}

std::vector<McpClientSnippet> mcp_client_snippets(std::string_view token, const SocketAddress& address,
                                                  std::string_view cli_path) {
  const std::string url = "http://" + socket_address_text(reachable_address(address)) + "/mcp";
  const std::string auth = "Bearer " + (token.empty() ? std::string("<token>") : std::string(token));
  // One entry per value and quoting. The _JSON and _YAML forms include their quotes and CLI has
  // them only when the path needs them, while URL and AUTH are bare and rely on the template for
  // any quotes. A name missing from this map is no error: fill leaves it in the text as written.
  std::map<std::string, std::string, std::less<>> v = {
      {"URL", url},
      {"AUTH", auth},
      {"URL_JSON", json_string(url)},
      {"AUTH_JSON", json_string(auth)},
      {"CLI", plain_command_word(cli_path) ? std::string(cli_path) : "\"" + std::string(cli_path) + "\""},
      {"CLI_JSON", json_string(cli_path)},
      {"CLI_YAML", yaml_single_quoted(cli_path)},
      {"MCP_REMOTE", std::string(kMcpRemote)},
      {"OPENCODE_SCHEMA_URL", std::string(kOpenCodeSchemaUrl)},
  };
  // Needs URL_JSON and AUTH_JSON in the map already, and must itself be there before the entries
  // below are filled. It is kept on one line because it becomes a single argument of a command.
  v["VSCODE_JSON"] = fill(
      R"({"name":"quarnel","type":"http","url":{URL_JSON},"headers":{"Authorization":{AUTH_JSON}}})", v);
  // The order matters: the JSON is filled first, then encoded as a whole, since a placeholder
  // could no longer be found inside base64.
  v["CONFIG_B64"] = form_base64_for_url(fill(R"({"url":{URL_JSON},"headers":{"Authorization":{AUTH_JSON}}})", v));

  // ${QUARNEL_MCP_AUTH} is not a name in the map, so it stays in the text as written. The header's
  // real value appears only in the `env` entry and not among the arguments.
  const std::string t3 = fill(R"({
  "mcpServers": {
    "quarnel": {
      "command": "npx",
      "args": ["-y", "{MCP_REMOTE}", {URL_JSON}, "--header", "Authorization:${QUARNEL_MCP_AUTH}"],
      "env": { "QUARNEL_MCP_AUTH": {AUTH_JSON} }
    }
  }
})", v);
  // TOML's basic strings share JSON's double quotes and backslash escapes, so the JSON forms serve
  // here too. Both the Codex and the ChatGPT desktop entries use this text, with the same file.
  const std::string t5 = fill(R"([mcp_servers.quarnel]
url = {URL_JSON}
http_headers = { "Authorization" = {AUTH_JSON} })", v);
  // Shared by the Pi and Cursor entries, so a change has to suit both.
  const std::string t12 = fill(R"({
  "mcpServers": {
    "quarnel": {
      "url": {URL_JSON},
      "headers": { "Authorization": {AUTH_JSON} }
    }
  }
})", v);
  // The paths are given out as text: nothing here expands the variables or looks for the files.
  const std::string desktop_config = "%APPDATA%\\Claude\\claude_desktop_config.json";
  const std::string codex_config = "%USERPROFILE%\\.codex\\config.toml";
  const std::string opencode_config = "%USERPROFILE%\\.config\\opencode\\opencode.json";
  const std::string pi_config = "%USERPROFILE%\\.pi\\agent\\mcp.json";
  const std::string cursor_config = "%USERPROFILE%\\.cursor\\mcp.json";
  const std::string zed_config = "%APPDATA%\\Zed\\settings.json";

  using C = McpClient;
  using K = SnippetKind;
  // Takes the path before the text, whereas the struct has the text before the path; the braces
  // put them back in the struct's order. Swapping the two in a call can still compile, as both can
  // be plain strings.
  auto entry = [](C client, K kind, std::optional<std::string> variant, std::optional<std::string> path,
                  std::string text) {
    return McpClientSnippet{client, kind, std::move(variant), std::move(text), std::move(path)};
  };
  const auto none = std::nullopt;
  // The entries of one client stand together, and the clients follow the order of the McpClient
  // enumeration. The stdio entries start the program at cli_path with the argument `mcp` and carry
  // neither URL nor token. The link is joined by hand, because CONFIG_B64 is already encoded for a
  // query.
  return {
      entry(C::claude, K::command, "Claude Code", none,
            fill(R"(claude mcp add --transport http quarnel {URL} --header "Authorization: {AUTH}")", v)),
      entry(C::claude, K::command_stdio, "Claude Code", none, fill("claude mcp add quarnel -- {CLI} mcp", v)),
      entry(C::claude, K::config_http, "Claude Desktop", desktop_config, t3),
      entry(C::claude, K::config_stdio, "Claude Desktop", desktop_config, fill(R"({
  "mcpServers": {
    "quarnel": {
      "command": {CLI_JSON},
      "args": ["mcp"]
    }
  }
})", v)),
      entry(C::chatgpt, K::config_http, "Codex", codex_config, t5),
      entry(C::chatgpt, K::command_stdio, "Codex", none, fill("codex mcp add quarnel -- {CLI} mcp", v)),
      entry(C::chatgpt, K::config_http, "ChatGPT desktop", codex_config, t5),
      entry(C::chatgpt, K::config_stdio, "ChatGPT desktop", codex_config, fill(R"([mcp_servers.quarnel]
command = {CLI_JSON}
args = ["mcp"])", v)),
      entry(C::opencode, K::command, none, none,
            fill("opencode mcp add quarnel --url {URL} --header 'Authorization={AUTH}'", v)),
      entry(C::opencode, K::config_http, none, opencode_config, fill(R"({
  "$schema": "{OPENCODE_SCHEMA_URL}",
  "mcp": {
    "quarnel": {
      "type": "remote",
      "url": {URL_JSON},
      "enabled": true,
      "oauth": false,
      "headers": { "Authorization": {AUTH_JSON} }
    }
  }
})", v)),
      entry(C::opencode, K::command_stdio, none, none, fill("opencode mcp add quarnel -- {CLI} mcp", v)),
      entry(C::pi, K::command, none, none,
            fill(R"(pi mcp add quarnel --url {URL} --header "Authorization={AUTH}")", v)),
      entry(C::pi, K::config_http, none, pi_config, t12),
      entry(C::pi, K::command_stdio, none, none, fill("pi mcp add quarnel -- {CLI} mcp", v)),
      entry(C::deepseek_harness, K::config_http, none, "cordis.yml", fill(R"(- id: mcp-quarnel
  name: '@deepseek-ai/dsh-mcp-client'
  config:
    serverName: quarnel
    transport: streamable-http
    url: {URL}
    headers:
      Authorization: '{AUTH}')", v)),
      entry(C::deepseek_harness, K::config_stdio, none, "cordis.yml", fill(R"(- id: mcp-quarnel
  name: '@deepseek-ai/dsh-mcp-client'
  config:
    serverName: quarnel
    transport: stdio
    command: {CLI_YAML}
    args: ['mcp'])", v)),
      entry(C::github_copilot, K::command, "VS Code", none, fill("code --add-mcp '{VSCODE_JSON}'", v)),
      entry(C::github_copilot, K::config_http, "VS Code", ".vscode/mcp.json", fill(R"({
  "servers": {
    "quarnel": {
      "type": "http",
      "url": {URL_JSON},
      "headers": { "Authorization": {AUTH_JSON} }
    }
  }
})", v)),
      entry(C::github_copilot, K::config_stdio, "VS Code", ".vscode/mcp.json", fill(R"({
  "servers": {
    "quarnel": {
      "type": "stdio",
      "command": {CLI_JSON},
      "args": ["mcp"]
    }
  }
})", v)),
      entry(C::github_copilot, K::command, "Copilot CLI", none,
            fill(R"(copilot mcp add --transport http --header "Authorization: {AUTH}" quarnel {URL})", v)),
      entry(C::github_copilot, K::command_stdio, "Copilot CLI", none, fill("copilot mcp add quarnel -- {CLI} mcp", v)),
      entry(C::cursor, K::link, none, none,
            std::string(kCursorInstallLink) + "?name=quarnel&config=" + v["CONFIG_B64"]),
      entry(C::cursor, K::config_http, none, cursor_config, t12),
      entry(C::cursor, K::config_stdio, none, cursor_config, fill(R"({
  "mcpServers": {
    "quarnel": {
      "type": "stdio",
      "command": {CLI_JSON},
      "args": ["mcp"]
    }
  }
})", v)),
      entry(C::zed, K::config_http, none, zed_config, fill(R"({
  "context_servers": {
    "quarnel": {
      "url": {URL_JSON},
      "headers": { "Authorization": {AUTH_JSON} }
    }
  }
})", v)),
      entry(C::zed, K::config_stdio, none, zed_config, fill(R"({
  "context_servers": {
    "quarnel": {
      "command": {CLI_JSON},
      "args": ["mcp"],
      "env": {}
    }
  }
})", v)),
      entry(C::other, K::config_http, "JSON", ".mcp.json", fill(R"({
  "mcpServers": {
    "quarnel": {
      "type": "http",
      "url": {URL_JSON},
      "headers": { "Authorization": {AUTH_JSON} }
    }
  }
})", v)),
      entry(C::other, K::check, none, none, fill(R"(curl -s -X POST {URL} \
  -H "Authorization: {AUTH}" \
  -H "Content-Type: application/json" \
  -H "Accept: application/json, text/event-stream" \
  -d '{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"curl","version":"0"}}}')", v)),
  };
}

}  // namespace quarnel::mcp
