// A URL as the WHATWG URL Standard defines it (what browsers and Node's URL
// implement): parsing against an optional base, component getters and the
// standard's setters, serialization and origin.
//
// A Url is its serialization (href) plus offsets of the components in it,
// so it is one allocation, cheap to copy, and compared by href.
//
//   https://user:pass@example.com:8080/a/b?q=1#top
//        |  |   |     |          |    |   |   |
//        |  |   |     |          |    |   |   hash_start
//        |  |   |     |          |    |   search_start
//        |  |   |     |          |    pathname_start
//        |  |   |     |          host_end
//        |  |   |     host_start
//        |  |   username_end
//        |  username_start
//        scheme_end
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "core/url/host.h"
#include "core/url/scheme.h"
#include "core/url/url_error.h"

namespace quarnel::core {

namespace url_internal {
struct UrlRecord;
class Parser;
}  // namespace url_internal

class Url {
 public:
  // An absolute URL. Leading and trailing C0 controls and spaces are ignored,
  // and so are tabs and newlines anywhere. Input is UTF-8; ill-formed bytes
  // read as U+FFFD.
  static Result<Url, UrlError> parse(std::string_view input);
  // `input` may be relative; it is resolved against `base`.
  static Result<Url, UrlError> parse(std::string_view input, const Url& base);
  // Same, with an optional base (no base: as the one-argument form).
  static Result<Url, UrlError> parse(std::string_view input, const Url* base);

  // "about:blank".
  Url();

  std::string_view href() const { return href_; }
  // "https:"; scheme() is "https".
  std::string_view protocol() const { return std::string_view(href_).substr(0, scheme_end_ + 1); }
  std::string_view scheme() const { return std::string_view(href_).substr(0, scheme_end_); }
  std::string_view username() const { return slice(username_start_, username_end_); }
  std::string_view password() const;
  // hostname plus ":port" when the port is not the default.
  std::string_view host() const { return slice(host_start_, pathname_start_ - prefix_len()); }
  std::string_view hostname() const { return slice(host_start_, host_end_); }
  // "" when the URL has no port or the scheme's default port.
  std::string_view port() const;
  std::optional<uint16_t> port_number() const;
  // The path, or for an opaque path (e.g. "mailto:x") the whole opaque text.
  std::string_view pathname() const { return slice(pathname_start_, path_end()); }
  // "?q" or "", as in the URL API; query() is without the "?".
  std::string_view search() const;
  std::string_view query() const;
  bool has_query() const { return search_start_ != kNone; }
  // "#f" or ""; fragment() is without the "#".
  std::string_view hash() const;
  std::string_view fragment() const;
  bool has_fragment() const { return hash_start_ != kNone; }
  // href without the fragment.
  std::string_view href_without_fragment() const {
    return std::string_view(href_).substr(0, has_fragment() ? hash_start_ : href_.size());
  }
  // The serialized origin: "https://example.com:8080", or "null" when the
  // origin is opaque (file:, data:, most non-special schemes).
  std::string origin() const;

  SchemeType scheme_type() const { return scheme_type_; }
  bool is_special() const { return quarnel::core::is_special(scheme_type_); }
  HostType host_type() const { return host_type_; }
  bool has_host() const { return host_type_ != HostType::kNone; }
  bool has_opaque_path() const { return opaque_path_; }
  bool has_credentials() const { return username_end_ != host_start_; }

  // The setters behave as the URL API's: an unusable value leaves the URL
  // unchanged (set_href reports why instead).
  Result<void, UrlError> set_href(std::string_view value);
  void set_protocol(std::string_view value);
  void set_username(std::string_view value);
  void set_password(std::string_view value);
  void set_host(std::string_view value);
  void set_hostname(std::string_view value);
  void set_port(std::string_view value);
  void set_pathname(std::string_view value);
  void set_search(std::string_view value);
  void set_hash(std::string_view value);

  friend bool operator==(const Url& a, const Url& b) { return a.href_ == b.href_; }
  friend bool operator<(const Url& a, const Url& b) { return a.href_ < b.href_; }

 private:
  friend class url_internal::Parser;
  static constexpr uint32_t kNone = UINT32_MAX;
  struct Uninitialized {};
  explicit Url(Uninitialized) {}

  std::string_view slice(uint32_t begin, uint32_t end) const {
    return std::string_view(href_).substr(begin, end - begin);
  }
  uint32_t path_end() const {
    return search_start_ != kNone ? search_start_
           : hash_start_ != kNone ? hash_start_
                                  : static_cast<uint32_t>(href_.size());
  }
  // Length of the "/." written before a path that starts with "//" when
  // there is no host, so the href does not read as having one.
  uint32_t prefix_len() const { return dot_prefix_ ? 2 : 0; }

  void assign(const url_internal::UrlRecord& record);
  void to_record(url_internal::UrlRecord& record) const;

  std::string href_;
  uint32_t scheme_end_ = 0;
  uint32_t username_start_ = 0;
  uint32_t username_end_ = 0;
  uint32_t host_start_ = 0;
  uint32_t host_end_ = 0;
  uint32_t pathname_start_ = 0;
  uint32_t search_start_ = kNone;
  uint32_t hash_start_ = kNone;
  int32_t port_ = -1;
  SchemeType scheme_type_ = SchemeType::kNotSpecial;
  HostType host_type_ = HostType::kNone;
  bool opaque_path_ = false;
  bool dot_prefix_ = false;
};

}  // namespace quarnel::core
