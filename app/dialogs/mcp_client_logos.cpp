/*
 * Maps each client kind to a logo source and draws it as a pixmap. The inline_svg flag travels
 * with the source and decides whether that text is parsed as an SVG document or looked up as an
 * icon path, so the two must be set together.
 */
#include "app/dialogs/mcp_client_logos.h"

#include "app/ui/icons.h"

namespace quarnel::app {

namespace {

// Both arguments must be string literals: adjacent literals join at compile time, so the
// string_view constants point at static storage and stay valid after they are returned.
#define QUARNEL_MARK(title, d)                                                                  \
  "<svg role=\"img\" viewBox=\"0 0 24 24\" xmlns=\"http://www.w3.org/2000/svg\"><title>" title \
  "</title><path d=\"" d "\"/></svg>"

// Simple single-path marks in a 24 x 24 box.
constexpr std::string_view kClaude = QUARNEL_MARK(
    "Claude", "M12 1l1.6 7.2L20 4l-4.2 6.4L23 12l-7.2 1.6L20 20l-6.4-4.2L12 23l-1.6-7.2L4 20l4.2-6.4L1 12l7.2-1.6L4 4"
              "l6.4 4.2z");
constexpr std::string_view kOpenAi = QUARNEL_MARK(
    "OpenAI", "M12 2l8.7 5v10L12 22l-8.7-5V7zm0 3.5L6.3 8.7v6.6L12 18.5l5.7-3.2V8.7zm0 3a3.5 3.5 0 1 1 0 7a3.5 3.5 0 1 1 0-7z");
// Winding direction makes the gap: the square from 3 to 21 runs clockwise, the one from 6 to 18
// counter-clockwise and cancels it, and the one from 9 to 15 fills again under SVG's default
// nonzero rule.
constexpr std::string_view kOpenCode = QUARNEL_MARK(
    "OpenCode", "M3 3h18v18H3zm3 3v12h12V6zm3 3h6v6H9z");
constexpr std::string_view kDeepSeek = QUARNEL_MARK(
    "DeepSeek", "M2 12c2-5 7-8 12-7c4 1 7 4 8 8c-3-2-6-2-8 0c-2 2-2 5 0 7c-6 0-11-3-12-8zm14-3a1.5 1.5 0 1 0 0 3a1.5 1.5 0 1 0 0-3z");
constexpr std::string_view kCopilot = QUARNEL_MARK(
    "GitHub Copilot", "M4 9c0-3 3-5 8-5s8 2 8 5v3c1 1 2 2 2 4c0 3-5 5-10 5S2 19 2 16c0-2 1-3 2-4zm3 3v3h3v-3zm7 0v3h3v-3z");
constexpr std::string_view kCursor = QUARNEL_MARK("Cursor", "M12 1l10 6v10l-10 6L2 17V7zm0 3L5 8l7 4l7-4zm-7 6v6l6 3.5v-6z");
constexpr std::string_view kZedIndustries = QUARNEL_MARK(
    "Zed Industries", "M3 3h18v3L9 18h12v3H3v-3L15 6H3z");

#undef QUARNEL_MARK

}  // namespace

McpClientLogo mcp_client_icon_svg(McpClientKind kind) {
  switch (kind) {
    case McpClientKind::Claude: return {kClaude, true};
    case McpClientKind::ChatGpt: return {kOpenAi, true};
    case McpClientKind::OpenCode: return {kOpenCode, true};
    case McpClientKind::Pi: return {"icons/pi.svg", false};
    case McpClientKind::DeepSeekHarness: return {kDeepSeek, true};
    case McpClientKind::GitHubCopilot: return {kCopilot, true};
    case McpClientKind::Cursor: return {kCursor, true};
    case McpClientKind::Zed: return {kZedIndustries, true};
    case McpClientKind::Other: break;
  }
  // Reached by Other and by values outside the enumeration.
  return {"icons/braces.svg", false};
}

QPixmap mcp_client_logo_pixmap(McpClientKind kind, int side) {
  const McpClientLogo logo = mcp_client_icon_svg(kind);
  if (logo.inline_svg) return ui::svg_pixmap(logo.source, side);
  return ui::icon_pixmap(logo.source, side, QColor(0x6b, 0x72, 0x80));
}

}  // namespace quarnel::app
