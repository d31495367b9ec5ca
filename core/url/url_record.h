// Internal: a URL as separate components, the form the URL Standard's
// parser works on. Url holds the serialized form; parsing and the setters
// go through this record.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"
#include "core/url/host.h"
#include "core/url/scheme.h"
#include "core/url/url_error.h"

namespace quarnel::core {
class Url;
namespace url_internal {

struct UrlRecord {
  std::string scheme;
  SchemeType scheme_type = SchemeType::kNotSpecial;
  std::string username;
  std::string password;
  HostType host_type = HostType::kNone;
  std::string host;  // serialized; meaningful when host_type != kNone
  int32_t port = -1;
  bool opaque_path = false;
  // A non-opaque path is kept serialized: "/" before each segment, so an
  // empty list is "" and a list of one empty segment is "/".
  std::string path;
  bool has_query = false;
  std::string query;
  bool has_fragment = false;
  std::string fragment;

  bool has_credentials() const { return !username.empty() || !password.empty(); }
  void clear() {
    scheme.clear();
    scheme_type = SchemeType::kNotSpecial;
    username.clear();
    password.clear();
    host_type = HostType::kNone;
    host.clear();
    port = -1;
    opaque_path = false;
    path.clear();
    has_query = false;
    query.clear();
    has_fragment = false;
    fragment.clear();
  }
};

// States a setter may start the parser in.
enum class State : uint8_t {
  kNone,  // full parse
  kSchemeStart,
  kHost,
  kHostname,
  kPort,
  kPathStart,
  kQuery,
  kFragment,
};

// The URL Standard's basic URL parser on `url`. Without an override, `url`
// must be clear and `input` is the raw text; with one, `url` holds the URL a
// setter changes, and keeps what was set before a failure (a host setter
// whose port is out of range still sets the host).
Result<void, UrlError> basic_parse(std::string_view input, const Url* base, UrlRecord& url,
                                   State state_override);

}  // namespace url_internal
}  // namespace quarnel::core
