// AuthConfig: how the crawler logs in to the site: HTTP authentication
// (Basic or Digest, answered when the server asks) or the cookies of a
// logged-in visit. Credentials are user data: they are held and written
// exactly as given, and never logged; redact_secrets (core/config/redact.h)
// masks them for display.
//
// JSON: an object tagged by "type", written tag first:
//   {"type":"http","username":"u","password":"p"}
//   {"type":"cookies","cookies":[["name","value"]]}
// or the positional form ["http","u","p"] / ["cookies",[["name","value"]]].
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/json/json.h"
#include "core/result.h"

namespace quarnel::core {

struct AuthConfig {
  struct Http {
    std::string username;
    std::string password;  // never absent; an empty text when there is none
    friend bool operator==(const Http&, const Http&) = default;
  };
  struct Cookies {
    // (name, value) in the order sent; names may repeat.
    std::vector<std::pair<std::string, std::string>> cookies;
    friend bool operator==(const Cookies&, const Cookies&) = default;
  };

  std::variant<Http, Cookies> method;

  friend bool operator==(const AuthConfig&, const AuthConfig&) = default;
};

Result<AuthConfig, json::ReadError> read_auth_config(std::string_view text);
Result<AuthConfig, json::ReadError> read_auth_config_value(const json::Value& value);
void write_auth_config(json::Writer& out, const AuthConfig& auth);

}  // namespace quarnel::core

namespace quarnel::core::json {

struct AuthConfigCodec {
  using value_type = AuthConfig;
  static constexpr std::string_view expecting = "internally tagged enum AuthConfig";
  static bool read(TextReader& in, AuthConfig& out);
  static bool read(ValueReader& in, const Value& value, AuthConfig& out);
  static void write(Writer& out, const AuthConfig& auth);
};

template <>
struct DefaultCodec<AuthConfig> {
  using type = AuthConfigCodec;
};

}  // namespace quarnel::core::json
