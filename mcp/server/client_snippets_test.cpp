/*
 * Checks the list that mcp_client_snippets builds from a token, a listen address and a console
 * path: once whole against a golden text file, then in parts for the addresses, the quoting of the
 * path and the install link. The tests pick snippets by index, so they hold the order of the list
 * as well as its texts, and an entry inserted in the middle shifts the numbers used here.
 */
#include "mcp/server/client_snippets.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "render/base64.h"

namespace quarnel::mcp {
namespace {

// A file that cannot be opened reads as empty text, so a lost golden file shows up as a failed
// comparison.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every entry as "## client|kind|variant|path" and its text.
std::string listing(const std::vector<McpClientSnippet>& snippets) {
  std::string out;
  for (const auto& s : snippets) {
    // The kind is printed as its number, so reordering the SnippetKind enumerators changes the
    // golden text; an absent variant or path prints as "-".
    out += "## " + std::string(mcp_client_name(s.client)) + "|" + std::to_string(static_cast<int>(s.kind)) +
           "|" + s.variant.value_or("-") + "|" + s.path.value_or("-") + "\n" + s.text + "\n";
  }
  return out;
}

TEST(ClientSnippets, TheWholeListForTheConsoleWithoutAToken) {
  auto snippets = mcp_client_snippets("", {"127.0.0.1", 8765, false}, "quarnel-cli");
  ASSERT_EQ(snippets.size(), 28u);
  const std::string golden = QUARNEL_SOURCE_DIR "/mcp/server/testdata/client_snippets.txt";
  // When the variable starts with "1" the golden file is rewritten first. The temporary stream
  // closes at the end of its statement, so the comparison below reads the new text.
  if (const char* update = std::getenv("QUARNEL_UPDATE_GOLDEN"); update && *update == '1') {
    std::ofstream(golden, std::ios::binary) << listing(snippets);
  }
  EXPECT_EQ(listing(snippets), read_file(golden)) << listing(snippets);
  for (const auto& s : snippets) EXPECT_THAT(s.text, ::testing::Not(::testing::HasSubstr("Bearer \"")));
  EXPECT_EQ(snippets[4], (McpClientSnippet{McpClient::chatgpt, SnippetKind::config_http, "Codex", snippets[6].text,
                                           snippets[6].path}));
}

TEST(ClientSnippets, AddressesAndConsolePaths) {
  auto any_v4 = mcp_client_snippets("tok", {"0.0.0.0", 7000, false}, "quarnel-cli");
  EXPECT_EQ(any_v4[0].text,
            R"(claude mcp add --transport http quarnel http://127.0.0.1:7000/mcp --header "Authorization: Bearer tok")");
  auto any_v6 = mcp_client_snippets("tok", {"::", 7000, true}, "quarnel-cli");
  EXPECT_THAT(any_v6[0].text, ::testing::HasSubstr("http://[::1]:7000/mcp"));

  auto spaced = mcp_client_snippets("", {"127.0.0.1", 8765, false}, R"(C:\Program Files\Quarnel's\quarnel-cli.exe)");
  // These entries carry the path in a command line: its space calls for double quotes, and the
  // backslashes stay single.
  for (int i : {1, 5, 10, 13, 20}) {
    EXPECT_THAT(spaced[i].text, ::testing::HasSubstr(R"("C:\Program Files\Quarnel's\quarnel-cli.exe" mcp)")) << i;
  }
  // These hold the path as an escaped string, so each backslash is doubled.
  for (int i : {3, 7, 18, 23, 25}) {
    EXPECT_THAT(spaced[i].text, ::testing::HasSubstr(R"("C:\\Program Files\\Quarnel's\\quarnel-cli.exe")")) << i;
  }
  // In single quotes the backslashes stay as they are and the apostrophe is doubled.
  EXPECT_THAT(spaced[15].text, ::testing::HasSubstr(R"(command: 'C:\Program Files\Quarnel''s\quarnel-cli.exe')"));

  auto plain = mcp_client_snippets("", {"127.0.0.1", 8765, false}, R"(C:\Tools\quarnel-cli.exe)");
  EXPECT_EQ(plain[1].text, R"(claude mcp add quarnel -- C:\Tools\quarnel-cli.exe mcp)");
}

TEST(ClientSnippets, TheInstallLinkCarriesTheConfigInUrlSafeBase64) {
  // A token whose Base64 needs "+", "/" and "=".
  for (std::string token : {"", "?\?>>~~~", "a"}) {
    auto link = mcp_client_snippets(token, {"127.0.0.1", 8765, false}, "quarnel-cli")[21].text;
    const std::string prefix = "cursor://anysphere.cursor-deeplink/mcp/install?name=quarnel&config=";
    ASSERT_THAT(link, ::testing::StartsWith(prefix));
    std::string config = link.substr(prefix.size());
    EXPECT_EQ(config.find_first_of("+/="), std::string::npos) << config;
    std::string base64;
    // Undoes the three percent escapes to get plain Base64 back: i += 2 and the loop's own step
    // together pass the three characters of "%2B".
    for (std::size_t i = 0; i < config.size(); ++i) {
      if (config.compare(i, 3, "%2B") == 0) base64 += '+', i += 2;
      else if (config.compare(i, 3, "%2F") == 0) base64 += '/', i += 2;
      else if (config.compare(i, 3, "%3D") == 0) base64 += '=', i += 2;
      else base64 += config[i];
    }
    auto decoded = render::base64_decode(base64);
    ASSERT_TRUE(decoded);
    // Without a token the link carries the literal text "<token>" in its header.
    const std::string auth = token.empty() ? "<token>" : token;
    EXPECT_EQ(*decoded, R"({"url":"http://127.0.0.1:8765/mcp","headers":{"Authorization":"Bearer )" + auth + "\"}}");
  }
}

}  // namespace
}  // namespace quarnel::mcp
