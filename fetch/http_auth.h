// HTTP Basic (RFC 7617) and Digest (RFC 7616) answers to a server's
// challenge.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace quarnel::fetch {

// "Basic " + Base64("user:password").
std::string basic_authorization(std::string_view username, std::string_view password);
std::string base64_encode(std::string_view bytes);

enum class DigestAlgorithm : std::uint8_t { md5, sha256, sha512_256 };

struct DigestChallenge {
  std::string realm;
  std::string nonce;
  std::optional<std::string> opaque;
  DigestAlgorithm algorithm = DigestAlgorithm::md5;
  bool session = false;        // the "-sess" variants
  std::string algorithm_name;  // as the server wrote it, echoed back
  bool qop_auth = false;
  bool qop_auth_int = false;
  bool userhash = false;
  std::uint32_t nonce_count = 0;  // answers computed so far
};

// The parameters after "Digest" (realm="...", nonce="...", ...). None when
// they do not parse, lack a nonce, or name an algorithm we cannot compute.
std::optional<DigestChallenge> parse_digest_challenge(std::string_view params);

// The complete Authorization value ("Digest username=..., ..."), counting
// one more use of the challenge's nonce. `cnonce` empty picks a random one.
core::Result<std::string, std::string> digest_authorization(DigestChallenge& challenge,
                                                            std::string_view method,
                                                            std::string_view uri,
                                                            std::string_view username,
                                                            std::string_view password,
                                                            std::string cnonce = {});

}  // namespace quarnel::fetch
