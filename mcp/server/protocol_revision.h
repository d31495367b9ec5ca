// The MCP protocol revisions the server speaks, and what each one allows.
// Revisions before 2026-07-28 open a session with `initialize`; 2026-07-28
// has neither `initialize` nor sessions and names its revision per request.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quarnel::mcp {

// In publication order, so that comparisons read "this revision or newer".
enum class Revision : std::uint8_t {
  v2024_11_05,
  v2025_03_26,
  v2025_06_18,
  v2025_11_25,
  v2026_07_28,
};

// What `initialize` answers when the client asks for a revision it does not
// know (clients also offer 2024-10-07, which is not served).
inline constexpr Revision kLatestInitializeRevision = Revision::v2025_11_25;
inline constexpr Revision kLatestRevision = Revision::v2026_07_28;

std::string_view revision_name(Revision revision);
// The revision named exactly by `name` ("2025-06-18"), or none.
std::optional<Revision> parse_revision(std::string_view name);

// The revision `initialize` settles on: the requested one when it is known
// and opens with `initialize`, else kLatestInitializeRevision.
Revision negotiate_initialize(std::string_view requested);

// Whether the revision opens its session with `initialize`.
bool opens_with_initialize(Revision revision);
// JSON-RPC batches (arrays of messages) exist in 2025-03-26 only.
bool allows_batches(Revision revision);
// `ping` gets an empty result before 2026-07-28 and -32601 from then on.
bool answers_ping(Revision revision);
// HTTP requests carry `MCP-Protocol-Version` from 2025-06-18 on.
bool has_version_header(Revision revision);
// `subscriptions/listen` and `server/discover` exist from 2026-07-28 on.
bool has_listen(Revision revision);

}  // namespace quarnel::mcp
