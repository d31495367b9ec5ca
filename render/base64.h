// Standard Base64 (RFC 4648 alphabet, "=" padding). Encoding is the
// fetcher's; decoding is strict: any character outside the alphabet, a
// missing or misplaced pad, or a length that is not a multiple of four fails.
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"
#include "fetch/http_auth.h"

namespace quarnel::render {

using fetch::base64_encode;

// The decoded bytes, or the reason the text is not Base64.
core::Result<std::string, std::string> base64_decode(std::string_view text);

}  // namespace quarnel::render
