// CookieJar: an HTTP cookie store in the sense of RFC 6265: it takes the
// Set-Cookie headers of responses and supplies the matching cookies for
// each request. It saves and loads itself as the JSON array of cookie
// records of the persistent jar file.
//
// Not thread-safe: its owner guards it with a mutex.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/record_list.h"
#include "core/json/value.h"
#include "core/url/url.h"

namespace quarnel::fetch {

using SysSeconds = std::chrono::sys_seconds;

struct StoredCookie {
  enum class DomainKind : std::uint8_t { host_only, suffix, not_present, empty };

  std::string raw_cookie;  // as set: name=value and its attributes
  std::string name;
  std::string value;
  std::string path;
  bool path_from_attribute = false;
  DomainKind domain_kind = DomainKind::host_only;
  std::string domain;  // the host, or the Domain attribute without its leading dot
  std::optional<SysSeconds> expires;  // none: ends with the session
  bool secure = false;
  bool http_only = false;
  std::uint64_t creation = 0;  // order of insertion, for the header's ordering
  // Members of its record in the jar file this version does not know, kept
  // for the file's next save.
  core::json::Object unknown_keys{};
};

class CookieJar;

// The jar file as read: its cookies, and the records this version cannot
// read, kept as they were for the file's next save.
struct CookieJarFile;

// RFC 6265 section 5.1.1 dates ("Wed, 21 Oct 2015 07:28:00 GMT" and the
// older forms); none when the text holds no valid date.
std::optional<SysSeconds> parse_cookie_date(std::string_view text);
// "2015-10-21T07:28:00Z".
std::string format_utc(SysSeconds t);
std::optional<SysSeconds> parse_utc(std::string_view text);

class CookieJar {
 public:
  // Stores the cookie of one Set-Cookie value received for `request_url`;
  // false when the store rejects it (malformed, foreign domain, public
  // suffix). A cookie that arrives already expired removes its namesake.
  bool store(std::string_view set_cookie, const core::Url& request_url,
             SysSeconds now = now_seconds());

  // "a=1; b=2" for a request to `url`: domain, path and Secure matched,
  // expired cookies left out, longer paths first.
  std::string cookie_header(const core::Url& url, SysSeconds now = now_seconds()) const;

  const std::vector<StoredCookie>& cookies() const { return cookies_; }
  bool empty() const { return cookies_.empty(); }

  // The jar file: a pretty-printed JSON array of records, one line break
  // after; `unread` records go after the cookies, as they were.
  std::string to_json(const std::vector<core::json::UnreadRecord>& unread = {}) const;
  // None when `text` is not such an array (only white space may follow it)
  // or one of its records does not read.
  static std::optional<CookieJar> from_json(std::string_view text);
  // None only when `text` is no JSON array; a record that does not read is
  // kept aside.
  static std::optional<CookieJarFile> read_file(std::string_view text);

  // Brings into `file` (the jar as the file holds it now) what changed in
  // this jar since it was `base`: a cookie set or changed since then
  // replaces its namesake (name, domain and path), one gone since then
  // leaves. Cookies another process stored meanwhile stay.
  void merge_changes_into(CookieJar& file, const CookieJar& base) const;

  static SysSeconds now_seconds() {
    return std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());
  }

 private:
  void insert(StoredCookie cookie);

  std::vector<StoredCookie> cookies_;
  std::uint64_t next_creation_ = 0;
};

struct CookieJarFile {
  CookieJar jar;
  std::vector<core::json::UnreadRecord> unread;
};

}  // namespace quarnel::fetch
