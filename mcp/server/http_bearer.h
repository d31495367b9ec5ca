// The bearer token every HTTP request must carry, and the one answer a
// request without it gets. The configured token is never written into any
// answer, log line or error.
#pragma once

#include <optional>
#include <string_view>

namespace quarnel::mcp {

inline constexpr std::string_view kUnauthorizedAuthenticate = "Bearer realm=\"quarnel\"";
inline constexpr std::string_view kUnauthorizedBody =
    "{\"error\":\"unauthorized\",\"message\":\"send the header 'Authorization: Bearer <token>' "
    "(token: Settings > MCP in Quarnel)\"}";

// Whether the first Authorization header value presents `token`: the scheme
// "bearer" in any letter case, a space, the token. The comparison takes the
// same time wherever the tokens differ; only a length mismatch ends it early.
bool check_bearer_token(std::optional<std::string_view> authorization, std::string_view token);

}  // namespace quarnel::mcp
