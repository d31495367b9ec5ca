#include "core/url/url.h"

#include <charconv>

#include "core/url/percent_encode.h"
#include "core/url/url_record.h"

namespace quarnel::core {

using url_internal::basic_parse;
using url_internal::State;
using url_internal::UrlRecord;

namespace {

// Parsing reuses one record per thread so that its strings keep their
// capacity: a parse then allocates only the resulting href.
UrlRecord& scratch_record() {
  thread_local UrlRecord record;
  record.clear();
  return record;
}

}  // namespace

Url::Url() {
  // Parsed once; default-constructed URLs are copies.
  static const Url blank = std::move(parse("about:blank")).value();
  *this = blank;
}

Result<Url, UrlError> Url::parse(std::string_view input) {
  return parse(input, nullptr);
}

Result<Url, UrlError> Url::parse(std::string_view input, const Url& base) {
  return parse(input, &base);
}

Result<Url, UrlError> Url::parse(std::string_view input, const Url* base) {
  UrlRecord& record = scratch_record();
  auto parsed = basic_parse(input, base, record, State::kNone);
  if (!parsed.ok()) return fail(parsed.error());
  Url url{Uninitialized{}};
  url.assign(record);
  if (url.href_.size() >= kNone) return fail(UrlError::kTooLong);
  return url;
}

void Url::assign(const UrlRecord& r) {
  size_t size = r.scheme.size() + 1 + r.path.size() + 2;
  if (r.host_type != HostType::kNone)
    size += 2 + r.username.size() + r.password.size() + 2 + r.host.size() + 6;
  if (r.has_query) size += 1 + r.query.size();
  if (r.has_fragment) size += 1 + r.fragment.size();
  std::string& h = href_;
  h.clear();
  h.reserve(size);
  h.append(r.scheme);
  scheme_end_ = static_cast<uint32_t>(h.size());
  h.push_back(':');
  dot_prefix_ = false;
  if (r.host_type != HostType::kNone) {
    h.append("//");
    username_start_ = static_cast<uint32_t>(h.size());
    h.append(r.username);
    username_end_ = static_cast<uint32_t>(h.size());
    if (!r.password.empty()) {
      h.push_back(':');
      h.append(r.password);
    }
    if (r.has_credentials()) h.push_back('@');
    host_start_ = static_cast<uint32_t>(h.size());
    h.append(r.host);
    host_end_ = static_cast<uint32_t>(h.size());
    if (r.port != -1) {
      char digits[8];
      auto end = std::to_chars(digits, digits + sizeof digits, r.port).ptr;
      h.push_back(':');
      h.append(digits, end - digits);
    }
  } else {
    username_start_ = username_end_ = host_start_ = host_end_ = static_cast<uint32_t>(h.size());
    if (!r.opaque_path && r.path.size() > 1 && r.path[0] == '/' && r.path[1] == '/') {
      h.append("/.");
      dot_prefix_ = true;
    }
  }
  pathname_start_ = static_cast<uint32_t>(h.size());
  h.append(r.path);
  search_start_ = hash_start_ = kNone;
  if (r.has_query) {
    search_start_ = static_cast<uint32_t>(h.size());
    h.push_back('?');
    h.append(r.query);
  }
  if (r.has_fragment) {
    hash_start_ = static_cast<uint32_t>(h.size());
    h.push_back('#');
    h.append(r.fragment);
  }
  port_ = r.port;
  scheme_type_ = r.scheme_type;
  host_type_ = r.host_type;
  opaque_path_ = r.opaque_path;
}

void Url::to_record(UrlRecord& r) const {
  r.scheme.assign(scheme());
  r.scheme_type = scheme_type_;
  r.username.assign(username());
  r.password.assign(password());
  r.host_type = host_type_;
  r.host.assign(hostname());
  r.port = port_;
  r.opaque_path = opaque_path_;
  r.path.assign(pathname());
  r.has_query = has_query();
  r.query.assign(query());
  r.has_fragment = has_fragment();
  r.fragment.assign(fragment());
}

std::string_view Url::password() const {
  if (username_end_ < host_start_ && href_[username_end_] == ':')
    return slice(username_end_ + 1, host_start_ - 1);
  return {};
}

std::string_view Url::port() const {
  if (port_ == -1) return {};
  return slice(host_end_ + 1, pathname_start_);
}

std::optional<uint16_t> Url::port_number() const {
  if (port_ == -1) return std::nullopt;
  return static_cast<uint16_t>(port_);
}

std::string_view Url::search() const {
  if (!has_query()) return {};
  std::string_view s = slice(search_start_, has_fragment() ? hash_start_ : href_.size());
  return s.size() == 1 ? std::string_view() : s;
}

std::string_view Url::query() const {
  if (!has_query()) return {};
  return slice(search_start_ + 1, has_fragment() ? hash_start_ : href_.size());
}

std::string_view Url::hash() const {
  if (!has_fragment() || hash_start_ + 1 == href_.size()) return {};
  return slice(hash_start_, href_.size());
}

std::string_view Url::fragment() const {
  if (!has_fragment()) return {};
  return slice(hash_start_ + 1, href_.size());
}

std::string Url::origin() const {
  switch (scheme_type_) {
    case SchemeType::kHttp:
    case SchemeType::kHttps:
    case SchemeType::kWs:
    case SchemeType::kWss:
    case SchemeType::kFtp: {
      std::string out(protocol());
      out.append("//");
      out.append(host());
      return out;
    }
    case SchemeType::kFile: return "null";
    case SchemeType::kNotSpecial: break;
  }
  if (scheme() == "blob") {
    // A blob URL's origin is that of the URL in its path, for http(s) only.
    auto inner = parse(pathname());
    if (inner.ok() &&
        (inner->scheme_type_ == SchemeType::kHttp || inner->scheme_type_ == SchemeType::kHttps))
      return inner->origin();
  }
  return "null";
}

// --- setters -------------------------------------------------------------
// Each runs the parser with a state override on this URL's components. As in
// the standard, whatever the parser set before failing stays set.

namespace {

bool cannot_have_credentials_or_port(const Url& url) {
  return url.host_type() == HostType::kNone || url.host_type() == HostType::kEmpty ||
         url.scheme_type() == SchemeType::kFile;
}

// The standard strips trailing spaces from an opaque path once nothing
// follows it, so the href does not end in spaces.
void strip_trailing_spaces_from_opaque_path(UrlRecord& r) {
  if (!r.opaque_path || r.has_fragment || r.has_query) return;
  while (!r.path.empty() && r.path.back() == ' ') r.path.pop_back();
}

}  // namespace

Result<void, UrlError> Url::set_href(std::string_view value) {
  auto parsed = parse(value);
  if (!parsed.ok()) return fail(parsed.error());
  *this = std::move(parsed).value();
  return {};
}

void Url::set_protocol(std::string_view value) {
  UrlRecord& r = scratch_record();
  to_record(r);
  std::string input(value);
  input.push_back(':');
  (void)basic_parse(input, nullptr, r, State::kSchemeStart);
  assign(r);
}

void Url::set_username(std::string_view value) {
  if (cannot_have_credentials_or_port(*this)) return;
  UrlRecord& r = scratch_record();
  to_record(r);
  r.username.clear();
  percent_encode_append(value, EncodeSet::kUserinfo, r.username);
  assign(r);
}

void Url::set_password(std::string_view value) {
  if (cannot_have_credentials_or_port(*this)) return;
  UrlRecord& r = scratch_record();
  to_record(r);
  r.password.clear();
  percent_encode_append(value, EncodeSet::kUserinfo, r.password);
  assign(r);
}

void Url::set_host(std::string_view value) {
  if (opaque_path_) return;
  UrlRecord& r = scratch_record();
  to_record(r);
  (void)basic_parse(value, nullptr, r, State::kHost);
  assign(r);
}

void Url::set_hostname(std::string_view value) {
  if (opaque_path_) return;
  UrlRecord& r = scratch_record();
  to_record(r);
  (void)basic_parse(value, nullptr, r, State::kHostname);
  assign(r);
}

void Url::set_port(std::string_view value) {
  if (cannot_have_credentials_or_port(*this)) return;
  UrlRecord& r = scratch_record();
  to_record(r);
  if (value.empty()) {
    r.port = -1;
    assign(r);
    return;
  }
  (void)basic_parse(value, nullptr, r, State::kPort);
  assign(r);
}

void Url::set_pathname(std::string_view value) {
  if (opaque_path_) return;
  UrlRecord& r = scratch_record();
  to_record(r);
  r.path.clear();
  (void)basic_parse(value, nullptr, r, State::kPathStart);
  assign(r);
}

void Url::set_search(std::string_view value) {
  UrlRecord& r = scratch_record();
  to_record(r);
  if (value.empty()) {
    r.has_query = false;
    r.query.clear();
    strip_trailing_spaces_from_opaque_path(r);
    assign(r);
    return;
  }
  if (value.front() == '?') value.remove_prefix(1);
  r.has_query = true;
  r.query.clear();
  (void)basic_parse(value, nullptr, r, State::kQuery);
  assign(r);
}

void Url::set_hash(std::string_view value) {
  UrlRecord& r = scratch_record();
  to_record(r);
  if (value.empty()) {
    r.has_fragment = false;
    r.fragment.clear();
    strip_trailing_spaces_from_opaque_path(r);
    assign(r);
    return;
  }
  if (value.front() == '#') value.remove_prefix(1);
  r.has_fragment = true;
  r.fragment.clear();
  (void)basic_parse(value, nullptr, r, State::kFragment);
  assign(r);
}

}  // namespace quarnel::core
