// Differential test against Node's built-in URL (the ada parser): generated
// hrefs, resolved against a few bases, must give the same href or fail on
// both sides. Inputs are mutations of the WPT inputs and of page-like hrefs;
// the seed is fixed so a failure reproduces.
#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <iostream>
#include <map>
#include <random>

#include "core/encoding/utf8.h"
#include "core/testing/node_oracle.h"
#include "core/testing/test_data.h"
#include "core/url/idna.h"
#include "core/url/url.h"
#include "testing/oracle.h"

namespace quarnel::core {
namespace {

namespace json = boost::json;

const char* const kBases[] = {
    nullptr,
    "http://example.com/a/b/c?q=1#f",
    "https://user:pw@sub.example.co.uk:8443/dir/page.html?x=1",
    "file:///C:/dir/file.txt",
    "file://server/share/x",
    "sc://host/path/to/x",
    "sc:opaque",
    "http://[::1]:8080/",
    "https://xn--mnchen-3ya.de/%C3%A4/",
};

const char* const kSeeds[] = {
    "index.html",
    "../up/one.html",
    "./same/./dir/",
    "/root/path?query=a+b&c=%20#frag",
    "?only=query",
    "#only-frag",
    "//cdn.example.net/lib.js",
    "https://EXAMPLE.com:443/",
    "http://user@host:80/p",
    "HTTP://Example.COM/%7Efoo/../bar",
    "mailto:someone@example.com",
    "javascript:void(0)",
    "data:text/html,<b>hi</b>",
    "tel:+1-555",
    "http://münchen.de/straße",
    "http://xn--nxasmq6b.com/",
    "http://日本.jp/パス?検索=語#片",
    "http://0x7f.1/",
    "http://0300.168.0.1/",
    "http://192.168.1/",
    "http://[2001:db8::1]/",
    "http://[::ffff:1.2.3.4]/",
    "http://[1:2:3:4:5:6:7:8]:99/",
    "https://a.b.c.d.e/",
    "http://a/b c/d e?f g#h i",
    "http:\\\\host\\path\\x",
    "  http://trim.me/  ",
    "http://ex\tam\nple.com/",
    "ftp://ftp.example.org:21/file",
    "ws://sock:80/",
    "wss://sock:444/",
    "file:///home/user/file.txt",
    "file:c:\\windows\\",
    "file://localhost/etc/",
    "../../../../x",
    "page.php?id=10&amp;x=1",
    "/a/%2e%2E/b/%2e/c",
    "http://host/%zz%41",
    "http://%41.com/",
    "http://a:b@c:d@e/",
    "http://:@host/",
    "sc://x:65535/",
    "http://h:65536/",
    "http://h:0/",
    "http://example.com./",
    "http://.example.com/",
    "http://ex_ample.com/",
    "http://ex ample.com/",
    "http://1.2.3.4.5/",
    "http://256.0.0.1/",
    "http://4294967295/",
    "http://0xffffffff1/",
    "blob:https://example.com/uuid",
    "about:blank",
    "sc://%C3%B1/x",
    "web+demo:/.//p",
    "http://faß.de/",
    "http://ＥＸＡＭＰＬＥ.com/",
    "http://example。com/",
    "https://xn--a/",
    "http://[::1.2.3]/",
    "http://[:::]/",
    "http://a.b/?q='\"<>`",
    "http://a.b/#\"<>` ",
    "?",
    "#",
    "",
    "/",
    "//",
    "///x",
    "\\\\x\\y",
    "http:",
    "http:/x",
    "http:x",
    "sc:",
    "sc:/",
    "https://www.example.com/search?q=caf%C3%A9&lang=fr#results",
    "/wp-content/uploads/2023/01/img.jpg",
    "https://shop.example.com/cart?item[]=1&item[]=2",
    "../assets/style.css?v=1.2.3",
};

const std::string kAlphabet[] = {
    "/",
    "\\",
    "?",
    "#",
    "@",
    ":",
    ".",
    "..",
    "%",
    "%2e",
    "%2E",
    "%41",
    "%zz",
    "[",
    "]",
    "\t",
    "\n",
    " ",
    "0",
    "1",
    "9",
    "x",
    "X",
    "xn--",
    "-",
    "_",
    "~",
    "=",
    "&",
    "+",
    "'",
    "\"",
    "<",
    "`",
    "{",
    "|",
    "^",
    "ü",
    "ß",
    "日",
    "０",
    "。",
    "\xEF\xBC\x8E",
    "\xE2\x80\x8D",
    "\xC2\xAD",
    "::",
    "0x",
    "C:",
    "c|",
    "localhost",
    "255",
    "65535",
    "file:",
    "http:",
    "sc:",
    "//",
    "\x7f",
    "\x01",
};

// Drops bytes until the string is valid UTF-8 (mutations may split a
// multi-byte sequence), since the oracle sees JavaScript strings.
std::string make_valid(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char b = s[i];
    size_t len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
    bool ok = len > 0 && i + len <= s.size();
    for (size_t k = 1; ok && k < len; ++k)
      ok = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    if (ok && len == 3 && b == 0xE0) ok = static_cast<unsigned char>(s[i + 1]) >= 0xA0;
    if (ok && len == 3 && b == 0xED) ok = static_cast<unsigned char>(s[i + 1]) < 0xA0;
    if (ok && len == 4 && b == 0xF0) ok = static_cast<unsigned char>(s[i + 1]) >= 0x90;
    if (ok && len == 4)
      ok = b <= 0xF4 && !(b == 0xF4 && static_cast<unsigned char>(s[i + 1]) >= 0x90);
    if (ok) {
      out.append(s, i, len);
      i += len;
    } else {
      ++i;
    }
  }
  return out;
}

std::string mutate(std::string s, std::mt19937& rng) {
  int edits = 1 + rng() % 3;
  for (int e = 0; e < edits; ++e) {
    size_t pos = s.empty() ? 0 : rng() % (s.size() + 1);
    switch (rng() % 4) {
      case 0:  // insert a token
        s.insert(pos, kAlphabet[rng() % std::size(kAlphabet)]);
        break;
      case 1:  // delete a byte
        if (!s.empty()) s.erase(std::min(pos, s.size() - 1), 1);
        break;
      case 2:  // replace a byte with a token
        if (!s.empty())
          s.replace(std::min(pos, s.size() - 1), 1, kAlphabet[rng() % std::size(kAlphabet)]);
        break;
      case 3:  // flip case of ASCII letters after pos
        for (size_t i = pos; i < s.size() && i < pos + 4; ++i)
          if (isalpha(static_cast<unsigned char>(s[i]))) s[i] ^= 0x20;
        break;
    }
  }
  return make_valid(s);
}

struct NodeResult {
  bool fails;
  std::string href;
  std::string hostname;
  std::string pathname;
};

std::vector<std::string_view> labels(std::string_view host) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (start <= host.size()) {
    size_t dot = host.find('.', start);
    if (dot == std::string_view::npos) dot = host.size();
    out.push_back(host.substr(start, dot - start));
    start = dot + 1;
  }
  return out;
}

// Whether a label of `domain` (Unicode) starts with a left-to-right letter
// but holds a right-to-left one, which CheckBidi forbids in a domain that
// has right-to-left characters at all.
bool breaks_bidi_rule(const std::string& domain) {
  for (std::string_view label : labels(domain)) {
    bool first = true, ltr = false;
    for (size_t i = 0; i < label.size();) {
      char32_t c = next_code_point(label, &i);
      UCharDirection d = u_charDirection(c);
      if (first) ltr = d == U_LEFT_TO_RIGHT;
      first = false;
      if (ltr && (d == U_RIGHT_TO_LEFT || d == U_RIGHT_TO_LEFT_ARABIC || d == U_ARABIC_NUMBER))
        return true;
    }
  }
  return false;
}

bool has_dot_segment(std::string_view path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view segment = path.substr(start, slash - start);
    if (segment == "." || segment == "..") return true;
    start = slash + 1;
  }
  return false;
}

// Node 20's URL (ada 2.9.2) departs from the standard in several ways these
// inputs reach; such a mismatch is counted, not failed, when ours is what
// the standard says. Returns the reason, or nullptr for a real mismatch.
const char* known_node_departure(const std::optional<Url>& base, const Result<Url, UrlError>& ours,
                                 const NodeResult& node) {
  // A relative reference other than "#..." cannot resolve against a base
  // with an opaque path; Node resolves one that contains a "#".
  if (!ours.ok() && ours.error() == UrlError::kOpaqueBase && !node.fails && base &&
      base->has_opaque_path())
    return "relative reference with '#' resolved against an opaque-path base";
  if (!ours.ok() && ours.error() == UrlError::kInvalidIdn && !node.fails) {
    // Since UTS #46 15.1 a Punycode label that decodes to ASCII alone
    // ("xn--abc-") is an error; Node's IDNA (ada's own) still accepts it.
    for (std::string_view label : labels(node.hostname))
      if (label.size() > 4 && label.substr(0, 4) == "xn--" && label.back() == '-')
        return "Punycode label that decodes to ASCII only";
    // CheckBidi: Node lets a left-to-right label hold right-to-left letters.
    if (breaks_bidi_rule(domain_to_unicode(node.hostname))) return "label breaking the Bidi rule";
  }
  if (!ours.ok() || node.fails) return nullptr;
  // A non-special path that a final ".." empties is one empty segment, "/";
  // Node leaves no path at all.
  if (!ours->is_special() && ours->pathname() == "/" && node.pathname.empty()) {
    std::string without(ours->href());
    without.erase(ours->pathname().data() - ours->href().data(), 1);
    if (without == node.href) return "'..' emptying a non-special path";
  }
  // After a segment that starts with "." but is none of "." and "..", Node
  // stops removing dot segments; the standard removes them all. Ours must
  // then be Node's href with its dot segments removed.
  if (has_dot_segment(node.pathname)) {
    auto normalized = Url::parse(node.href);
    if (normalized.ok() && normalized->href() == ours->href())
      return "dot segments left after a segment starting with '.'";
  }
  return nullptr;
}

TEST(UrlDifferential, MatchesNodeUrl) {
  const size_t kCases = getenv("QUARNEL_DIFF_CASES") ? atoi(getenv("QUARNEL_DIFF_CASES")) : 4000;
  auto node = testing::find_node();
  QUARNEL_NEEDS_ORACLE(node.has_value(), "node", ::quarnel::testing::apt_install("nodejs npm"));

  std::vector<std::string> seeds(std::begin(kSeeds), std::end(kSeeds));
  if (auto wpt = testing::read_json(testing::testdata_dir() / "wpt-url/urltestdata.json")) {
    for (const auto& item : wpt->as_array())
      if (item.is_object()) seeds.push_back(testing::str(item.as_object().at("input")));
  }
  std::mt19937 rng(getenv("QUARNEL_DIFF_SEED") ? atoi(getenv("QUARNEL_DIFF_SEED")) : 20240611);
  struct Case {
    std::string input;
    const char* base;
  };
  std::vector<Case> cases;
  for (const auto& seed : seeds)
    cases.push_back({make_valid(seed), kBases[rng() % std::size(kBases)]});
  while (cases.size() < kCases) {
    const std::string& seed = seeds[rng() % seeds.size()];
    cases.push_back({mutate(seed, rng), kBases[rng() % std::size(kBases)]});
  }

  std::vector<std::string> lines;
  for (const auto& c : cases) {
    json::object o;
    o["input"] = c.input;
    o["base"] = c.base ? json::value(c.base) : json::value(nullptr);
    lines.push_back(json::serialize(o));
  }
  auto output = testing::run_node(
      *node, testing::source_dir() / "core/url/testdata/node_url_oracle.js", lines);
  ASSERT_TRUE(output.has_value()) << "the node oracle did not run";
  ASSERT_EQ(output->size(), cases.size());

  int mismatches = 0;
  std::map<std::string, int> departures;
  for (size_t i = 0; i < cases.size(); ++i) {
    json::value want = json::parse((*output)[i]);
    NodeResult node{want.as_object().contains("failure"), "", "", ""};
    if (!node.fails) {
      node.href = testing::str(want.at("href"));
      node.hostname = testing::str(want.at("hostname"));
      node.pathname = testing::str(want.at("pathname"));
    }
    std::optional<Url> base;
    if (cases[i].base) base = *Url::parse(cases[i].base);
    auto got = Url::parse(cases[i].input, base ? &*base : nullptr);
    std::string want_href = node.fails ? "<failure>" : node.href;
    std::string got_href = got.ok() ? std::string(got->href()) : "<failure>";
    if (want_href == got_href) continue;
    if (const char* reason = known_node_departure(base, got, node)) {
      ++departures[reason];
      continue;
    }
    if (++mismatches <= 30)
      ADD_FAILURE() << "input " << json::serialize(json::string(cases[i].input)) << " base "
                    << (cases[i].base ? cases[i].base : "none") << "\n  node: " << want_href
                    << "\n  ours: " << got_href
                    << (got.ok() ? "" : " (" + std::string(message(got.error())) + ")");
  }
  EXPECT_EQ(mismatches, 0) << "of " << cases.size() << " cases";
  for (const auto& [reason, count] : departures)
    std::cout << "known Node departure from the standard (" << reason << "): " << count
              << " cases\n";
}

// Node's setters (ada's) depart from the standard's setters in more ways.
const char* known_node_setter_departure(const Url& before, std::string_view setter,
                                        std::string_view value, const Url& ours,
                                        const std::string& node_href) {
  // The port setter runs the parser in port state: a value that does not
  // start with a digit (tabs and newlines removed) sets nothing. Node
  // clears the port instead.
  std::string stripped;
  for (char c : value)
    if (c != '\t' && c != '\n' && c != '\r') stripped.push_back(c);
  if (setter == "port" && !value.empty() &&
      (stripped.empty() || !isdigit(static_cast<unsigned char>(stripped[0]))) && ours == before &&
      before.port_number()) {
    Url cleared = before;
    cleared.set_port("");
    if (cleared.href() == node_href) return "port setter value that does not start with a digit";
  }
  if (setter == "host") {
    // A value starting with ":" has an empty host: the setter fails and
    // changes nothing. Node sets an empty host.
    if (!stripped.empty() && stripped[0] == ':' && ours == before)
      return "host setter value starting with ':'";
    // After "host:", the port state sets the port only from leading
    // digits; Node clears it when they are missing, and drops the port
    // when the URL's host was null or empty before.
    size_t colon = stripped.find(':');
    if (colon != std::string::npos && stripped[0] != '[' && ours.port_number()) {
      Url cleared = ours;
      cleared.set_port("");
      bool digit =
          colon + 1 < stripped.size() && isdigit(static_cast<unsigned char>(stripped[colon + 1]));
      bool had_host = before.has_host() && before.host_type() != HostType::kEmpty;
      if (cleared.href() == node_href && (!had_host || (!digit && ours.port() == before.port())))
        return !had_host ? "port in a host set on a URL whose host was null or empty"
                         : "host setter port part that does not start with a digit";
    }
  }
  // Only a special scheme has a default port; Node takes port 0 for the
  // default of every other scheme and drops it when the scheme changes.
  if (setter == "protocol" && !ours.is_special() && ours.port() == "0") {
    Url cleared = ours;
    cleared.set_port("");
    if (cleared.href() == node_href) return "port 0 dropped as if a non-special default";
  }
  // The host parser turns an empty buffer into an empty host for a
  // non-special URL, so setting "" (or "/...") on one without a host gives
  // it an empty host ("sc:/p" -> "sc:///p"). Node leaves it without one.
  if ((setter == "host" || setter == "hostname") && !before.is_special() && !before.has_host() &&
      ours.host_type() == HostType::kEmpty && node_href == before.href())
    return "empty host set on a non-special URL without a host";
  return nullptr;
}

// The setters, on hrefs that parse and values built the same way; Node's
// URL setters are ada's.
TEST(UrlDifferential, SettersMatchNodeUrl) {
  auto node = testing::find_node();
  QUARNEL_NEEDS_ORACLE(node.has_value(), "node", ::quarnel::testing::apt_install("nodejs npm"));
  using Setter = void (Url::*)(std::string_view);
  const std::pair<const char*, Setter> kSetters[] = {
      {"protocol", &Url::set_protocol}, {"username", &Url::set_username},
      {"password", &Url::set_password}, {"host", &Url::set_host},
      {"hostname", &Url::set_hostname}, {"port", &Url::set_port},
      {"pathname", &Url::set_pathname}, {"search", &Url::set_search},
      {"hash", &Url::set_hash},
  };
  const char* const kValues[] = {
      "",           "x",       "https",       "sc",
      "file",       "mailto",  "example.com", "EXAMPLE.com:8080",
      "[::1]",      "1.2.3.4", "0x7f.1",      "h%41st",
      "münchen.de", "a b",     "8080",        "65536",
      "80",         "/a/../b", "?q=1",        "#f",
      "user:pw",    "@",       "a/b\\c",      "C:/x",
      "..",         "\t",      "x\ny",
  };
  std::mt19937 rng(getenv("QUARNEL_DIFF_SEED") ? atoi(getenv("QUARNEL_DIFF_SEED")) : 99);
  struct Case {
    Url url;
    size_t setter;
    std::string value;
  };
  std::vector<Case> cases;
  std::vector<std::string> lines;
  const size_t kCases = getenv("QUARNEL_DIFF_CASES") ? atoi(getenv("QUARNEL_DIFF_CASES")) : 3000;
  while (cases.size() < kCases) {
    std::string seed = make_valid(kSeeds[rng() % std::size(kSeeds)]);
    if (rng() % 2) seed = mutate(seed, rng);
    const char* base_text = kBases[1 + rng() % (std::size(kBases) - 1)];
    auto url = Url::parse(seed, *Url::parse(base_text));
    if (!url.ok()) continue;
    std::string value = kValues[rng() % std::size(kValues)];
    if (rng() % 3 == 0) value = mutate(value, rng);
    size_t setter = rng() % std::size(kSetters);
    json::object o;
    o["input"] = std::string(url->href());
    o["base"] = nullptr;
    o["setter"] = kSetters[setter].first;
    o["value"] = value;
    lines.push_back(json::serialize(o));
    cases.push_back({*url, setter, value});
  }
  auto output = testing::run_node(
      *node, testing::source_dir() / "core/url/testdata/node_url_oracle.js", lines);
  ASSERT_TRUE(output.has_value()) << "the node oracle did not run";
  ASSERT_EQ(output->size(), cases.size());
  int mismatches = 0;
  std::map<std::string, int> departures;
  for (size_t i = 0; i < cases.size(); ++i) {
    json::value want = json::parse((*output)[i]);
    Url url = cases[i].url;
    (url.*kSetters[cases[i].setter].second)(cases[i].value);
    if (want.as_object().contains("failure")) {
      ADD_FAILURE() << "node could not parse our href " << cases[i].url.href();
      continue;
    }
    NodeResult node_result{false, testing::str(want.at("href")), testing::str(want.at("hostname")),
                           testing::str(want.at("pathname"))};
    if (node_result.href == url.href()) continue;
    const char* reason = known_node_departure(std::nullopt, url, node_result);
    if (!reason)
      reason = known_node_setter_departure(cases[i].url, kSetters[cases[i].setter].first,
                                           cases[i].value, url, node_result.href);
    if (reason) {
      ++departures[reason];
      continue;
    }
    if (++mismatches <= 30)
      ADD_FAILURE() << cases[i].url.href() << " ." << kSetters[cases[i].setter].first << " = "
                    << json::serialize(json::string(cases[i].value))
                    << "\n  node: " << node_result.href << "\n  ours: " << url.href();
  }
  EXPECT_EQ(mismatches, 0) << "of " << cases.size() << " cases";
  for (const auto& [reason, count] : departures)
    std::cout << "known Node departure from the standard (" << reason << "): " << count
              << " cases\n";
}

}  // namespace
}  // namespace quarnel::core
