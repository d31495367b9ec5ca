// The update feed's signature: an Ed25519 public key built into the release
// (standard base64 of 32 bytes) and the detached signature of the manifest
// (standard base64 of 64 bytes) made over the manifest's exact bytes. The
// manifest is never read before its signature holds.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quarnel::updater {

struct UpdateKey {
  std::array<std::uint8_t, 32> bytes{};
  friend bool operator==(const UpdateKey&, const UpdateKey&) = default;
};

// Trimmed of surrounding white space, decoded, exactly 32 bytes that encode
// a point of the curve; none otherwise.
std::optional<UpdateKey> parse_update_key(std::string_view text);

// Whether 32 bytes are the encoding of a point of edwards25519 (RFC 8032,
// 5.1.3): y below the field prime and x recoverable with its sign.
bool is_curve_point(const std::array<std::uint8_t, 32>& encoded);

// True only for a signature text that trims and decodes to 64 bytes and
// verifies over `manifest` under `key`; every other case is false alike.
bool verify_manifest_signature(const UpdateKey& key, std::string_view manifest, std::string_view signature);

}  // namespace quarnel::updater
