/*
 * Turns the login settings into JSON and back. Reading takes two stages: the tag is matched
 * against kTags while the rest of the value is kept in a TaggedContent, then read_variant picks a
 * reader by the tag and by whether that value was an array or an object. Each reader records its
 * error through in.fail or a nested read and returns false, and its callers stop at once, so the
 * first error found is the one reported. Writing goes straight from the variant to the object
 * form; the array form is only read.
 */
#include "core/config/auth_config.h"

#include <array>
#include <span>

#include "core/config/internally_tagged.h"

namespace quarnel::core {
namespace {

using json::Member;
using json::Value;
using json::ValueReader;

// The order counts: kHttp indexes this list, the writer takes kTags[1] for cookies, and
// read_variant takes a tag other than kHttp as cookies. A third name added here would be read as
// cookies until read_variant has a branch for it.
constexpr std::array<std::string_view, 2> kTags = {"http", "cookies"};
constexpr std::size_t kHttp = 0;
constexpr TagDesc kTagDesc{"type", kTags, json::AuthConfigCodec::expecting};

constexpr std::string_view kExpectingPair = "a tuple of size 2";

// The buffered members and elements are read by the rules of buffered
// content: a pair with surplus items names its count against "2 elements in
// sequence", not the "fewer elements in array" of a plain parsed value.
bool read_text(ValueReader& in, const Value& v, std::string& out) {
  return json::StringCodec::read(in, v, out);
}

// Lengths are checked between the reads, so the first fault in element order wins: [5] fails on
// the type of 5, not on length 1, and ["a",1,"c"] fails on the 1, not on length 3.
bool read_pair(ValueReader& in, const Value& v, std::pair<std::string, std::string>& out) {
  if (!v.is_array()) return in.fail_invalid_type(v, kExpectingPair);
  const json::Array& items = v.as_array();
  if (items.empty()) return in.fail(json::invalid_length(0, kExpectingPair));
  if (!read_text(in, items[0], out.first)) return false;
  if (items.size() < 2) return in.fail(json::invalid_length(1, kExpectingPair));
  if (!read_text(in, items[1], out.second)) return false;
  if (items.size() > 2)
    return in.fail(json::invalid_length(items.size(), "2 elements in sequence"));
  return true;
}

// Pairs are read in place into an element just added, so a failure leaves the list partly filled.
// The caller must then drop it, as read_variant does with its local.
bool read_cookie_list(ValueReader& in, const Value& v,
                      std::vector<std::pair<std::string, std::string>>& out) {
  if (!v.is_array()) return in.fail_invalid_type(v, "a sequence");
  out.clear();
  for (const Value& item : v.as_array()) {
    out.emplace_back();
    if (!read_pair(in, item, out.back())) return false;
  }
  return true;
}

// The flags tell an absent field from an empty one: "" is accepted, a missing key is not. A repeat
// is refused before its value is looked at, and unknown keys pass unread. With both fields
// missing, username is the one named.
bool read_http(ValueReader& in, std::span<const Member> members, AuthConfig::Http& out) {
  bool have_username = false;
  bool have_password = false;
  for (const Member& m : members) {
    if (m.key == "username") {
      if (have_username) return in.fail(json::duplicate_field("username"));
      have_username = true;
      if (!read_text(in, m.value, out.username)) return false;
    } else if (m.key == "password") {
      if (have_password) return in.fail(json::duplicate_field("password"));
      have_password = true;
      if (!read_text(in, m.value, out.password)) return false;
    }
  }
  if (!have_username) return in.fail(json::missing_field("username"));
  if (!have_password) return in.fail(json::missing_field("password"));
  return true;
}

bool read_cookies(ValueReader& in, std::span<const Member> members, AuthConfig::Cookies& out) {
  bool have_cookies = false;
  for (const Member& m : members) {
    if (m.key != "cookies") continue;
    if (have_cookies) return in.fail(json::duplicate_field("cookies"));
    have_cookies = true;
    if (!read_cookie_list(in, m.value, out.cookies)) return false;
  }
  if (!have_cookies) return in.fail(json::missing_field("cookies"));
  return true;
}

// The items exclude the tag: ["http","u","p"] arrives as two, and a bare ["http"] reports length
// 0.
bool read_http(ValueReader& in, std::span<const Value> items, AuthConfig::Http& out) {
  constexpr std::string_view kExpecting = "struct variant AuthConfig::Http with 2 elements";
  if (items.empty()) return in.fail(json::invalid_length(0, kExpecting));
  if (!read_text(in, items[0], out.username)) return false;
  if (items.size() < 2) return in.fail(json::invalid_length(1, kExpecting));
  if (!read_text(in, items[1], out.password)) return false;
  if (items.size() > 2)
    return in.fail(json::invalid_length(items.size(), "2 elements in sequence"));
  return true;
}

// The whole cookie list is a single item here, so ["cookies",[],[]] has length 2 and is refused.
bool read_cookies(ValueReader& in, std::span<const Value> items, AuthConfig::Cookies& out) {
  if (items.empty()) {
    return in.fail(json::invalid_length(0, "struct variant AuthConfig::Cookies with 1 element"));
  }
  if (!read_cookie_list(in, items[0], out.cookies)) return false;
  if (items.size() > 1) return in.fail(json::invalid_length(items.size(), "1 element in sequence"));
  return true;
}

// The fields go into a local that is moved to out only on success, so a failed read leaves
// out.method as it was. The type of elements or members selects the overload.
bool read_variant(ValueReader& in, const TaggedContent& content, AuthConfig& out) {
  if (content.tag == kHttp) {
    AuthConfig::Http http;
    const bool ok = content.from_array ? read_http(in, content.elements, http)
                                       : read_http(in, content.members, http);
    if (!ok) return false;
    out.method = std::move(http);
  } else {
    AuthConfig::Cookies cookies;
    const bool ok = content.from_array ? read_cookies(in, content.elements, cookies)
                                       : read_cookies(in, content.members, cookies);
    if (!ok) return false;
    out.method = std::move(cookies);
  }
  return true;
}

}  // namespace

Result<AuthConfig, json::ReadError> read_auth_config(std::string_view text) {
  return json::read_json<AuthConfig>(text, json::FloatStyle::config);
}

Result<AuthConfig, json::ReadError> read_auth_config_value(const json::Value& value) {
  return json::read_json_value<AuthConfig>(value, json::FloatStyle::config);
}

void write_auth_config(json::Writer& out, const AuthConfig& auth) {
  json::write_json(out, auth);
}

}  // namespace quarnel::core

namespace quarnel::core::json {

bool AuthConfigCodec::read(TextReader& in, AuthConfig& out) {
  TaggedContent content;
  if (!read_tagged_content(in, kTagDesc, content)) return false;
  return read_variant_after_text(
      in, [&](ValueReader& values) { return read_variant(values, content, out); });
}

// The && keeps read_variant from running on content whose tag was refused.
bool AuthConfigCodec::read(ValueReader& in, const Value& value, AuthConfig& out) {
  TaggedContent content;
  return read_tagged_content(in, value, kTagDesc, content) && read_variant(in, content, out);
}

void AuthConfigCodec::write(Writer& out, const AuthConfig& auth) {
  out.begin_object();
  out.key("type");
  if (const auto* http = std::get_if<AuthConfig::Http>(&auth.method)) {
    out.string(kTags[kHttp]);
    out.key("username");
    out.string(http->username);
    out.key("password");
    out.string(http->password);
  } else {
    // Of the two alternatives, a failed get_if leaves Cookies; with a third, std::get could throw
    // here.
    const auto& cookies = std::get<AuthConfig::Cookies>(auth.method);
    out.string(kTags[1]);
    out.key("cookies");
    out.begin_array();
    // Pairs are written as arrays, not as keys of an object, which keeps repeated names and their
    // order: a=1 then a=2 gives [["a","1"],["a","2"]].
    for (const auto& [name, value] : cookies.cookies) {
      out.begin_array();
      out.string(name);
      out.string(value);
      out.end_array();
    }
    out.end_array();
  }
  out.end_object();
}

}  // namespace quarnel::core::json
